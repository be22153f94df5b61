// UTF-8 to and from UTF-16 by hand, so that an unpaired surrogate in a Windows name survives the
// round trip; and the "\\?\" form for paths too long for the plain one.
#include "platform/wide_path.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdint>

namespace norvak::platform {
namespace {

void append_utf8(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
        out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        out.push_back(static_cast<char>(0xc0 | (code >> 6)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3f)));
    } else if (code < 0x10000) {
        out.push_back(static_cast<char>(0xe0 | (code >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3f)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3f)));
    } else {
        out.push_back(static_cast<char>(0xf0 | (code >> 18)));
        out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3f)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3f)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3f)));
    }
}

void append_utf16(std::wstring& out, std::uint32_t code) {
    if (code < 0x10000) {
        out.push_back(static_cast<wchar_t>(code));
    } else {
        code -= 0x10000;
        out.push_back(static_cast<wchar_t>(0xd800 | (code >> 10)));
        out.push_back(static_cast<wchar_t>(0xdc00 | (code & 0x3ff)));
    }
}

bool is_high_surrogate(std::uint32_t unit) { return unit >= 0xd800 && unit <= 0xdbff; }
bool is_low_surrogate(std::uint32_t unit) { return unit >= 0xdc00 && unit <= 0xdfff; }

// The length of the sequence a lead byte starts and the range its second byte must lie in
// (which rules out overlong forms and code points past U+10FFFF); 0 for a byte that starts
// none.
struct Lead {
    int length;
    unsigned char low, high;
    std::uint32_t bits;
};

Lead lead_of(unsigned char byte) {
    if (byte < 0x80) return {1, 0, 0, byte};
    if (byte >= 0xc2 && byte <= 0xdf) return {2, 0x80, 0xbf, byte & 0x1fu};
    if (byte == 0xe0) return {3, 0xa0, 0xbf, 0};
    if (byte >= 0xe1 && byte <= 0xef) return {3, 0x80, 0xbf, byte & 0x0fu};
    if (byte == 0xf0) return {4, 0x90, 0xbf, 0};
    if (byte >= 0xf1 && byte <= 0xf3) return {4, 0x80, 0xbf, byte & 0x07u};
    if (byte == 0xf4) return {4, 0x80, 0x8f, 4};
    return {0, 0, 0, 0};
}

// Paths at least this long (whole, with their folder) take the "\\?\" form: the plain form
// ends at MAX_PATH, and a folder's at 12 less.
constexpr std::size_t kLongPath = MAX_PATH - 12;

}  // namespace

std::string utf8_of(std::wstring_view wide) {
    std::string out;
    out.reserve(wide.size() * 3);
    for (std::size_t i = 0; i < wide.size(); ++i) {
        std::uint32_t unit = static_cast<std::uint16_t>(wide[i]);
        if (is_high_surrogate(unit) && i + 1 < wide.size() &&
            is_low_surrogate(static_cast<std::uint16_t>(wide[i + 1]))) {
            const std::uint32_t low = static_cast<std::uint16_t>(wide[++i]);
            unit = 0x10000 + ((unit - 0xd800) << 10) + (low - 0xdc00);
        }
        append_utf8(out, unit);
    }
    return out;
}

std::wstring wide_of(std::string_view utf8) {
    std::wstring out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const Lead lead = lead_of(static_cast<unsigned char>(utf8[i]));
        std::uint32_t code = lead.bits;
        bool whole = lead.length > 0 && i + static_cast<std::size_t>(lead.length) <= utf8.size();
        for (int k = 1; whole && k < lead.length; ++k) {
            const auto byte = static_cast<unsigned char>(utf8[i + static_cast<std::size_t>(k)]);
            const unsigned char low = k == 1 ? lead.low : 0x80;
            const unsigned char high = k == 1 ? lead.high : 0xbf;
            if (byte < low || byte > high) whole = false;
            code = (code << 6) | (byte & 0x3fu);
        }
        if (!whole) {
            out.push_back(L'\xfffd');
            ++i;
            continue;
        }
        append_utf16(out, code);
        i += static_cast<std::size_t>(lead.length);
    }
    return out;
}

std::wstring system_path(std::string_view path) {
    std::wstring wide = wide_of(path);
    if (wide.empty() || wide.starts_with(L"\\\\?\\")) return wide;
    // The full path decides, so a short name in a deep folder counts too; it also resolves
    // "." and "..", turns '/' into '\' and drops trailing dots and spaces, which the "\\?\"
    // form would take literally.
    DWORD needed = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (needed == 0) return wide;
    std::wstring full(needed, L'\0');
    const DWORD length = GetFullPathNameW(wide.c_str(), needed, full.data(), nullptr);
    if (length == 0 || length >= needed) return wide;
    full.resize(length);
    if (full.size() < kLongPath) return wide;
    // A drive path or a share; devices ("\\.\NUL") stay as they are.
    if (full.size() >= 3 && full[1] == L':' && full[2] == L'\\') return L"\\\\?\\" + full;
    if (full.starts_with(L"\\\\") && !full.starts_with(L"\\\\.\\")) return L"\\\\?\\UNC\\" + full.substr(2);
    return wide;
}

}  // namespace norvak::platform
