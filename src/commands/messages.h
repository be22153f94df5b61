// Every text the program prints, in one table: the bytes it writes (GBK, the code page of a
// Chinese Windows console, on every system), each with its text readable beside it. A line
// is printed as the text and a newline.
#pragma once

#include <array>
#include <string_view>

namespace norvak::messages {

// ---------------------------------------------------------------------------------------
// The command line

// "错误: 程序文件已被修改, 无法运行."
inline constexpr std::string_view kProgramAltered =
    "\xb4\xed\xce\xf3: \xb3\xcc\xd0\xf2\xce\xc4\xbc\xfe\xd2\xd1\xb1\xbb\xd0\xde\xb8\xc4, "
    "\xce\xde\xb7\xa8\xd4\xcb\xd0\xd0.";
// "错误: 缺少程序运行所需的参数."
inline constexpr std::string_view kMissingArguments =
    "\xb4\xed\xce\xf3: \xc8\xb1\xc9\xd9\xb3\xcc\xd0\xf2\xd4\xcb\xd0\xd0\xcb\xf9\xd0\xe8\xb5\xc4\xb2\xce\xca\xfd.";
// "请使用 norvak --help 查看程序用法."
inline constexpr std::string_view kSeeHelp =
    "\xc7\xeb\xca\xb9\xd3\xc3 norvak --help \xb2\xe9\xbf\xb4\xb3\xcc\xd0\xf2\xd3\xc3\xb7\xa8.";
// "未知的操作类型: " WORD ". 你只能使用 Decode 或 Encode 进行操作."
inline constexpr std::string_view kUnknownWordBefore = "\xce\xb4\xd6\xaa\xb5\xc4\xb2\xd9\xd7\xf7\xc0\xe0\xd0\xcd: ";
inline constexpr std::string_view kUnknownWordAfter =
    ". \xc4\xe3\xd6\xbb\xc4\xdc\xca\xb9\xd3\xc3 Decode \xbb\xf2 Encode \xbd\xf8\xd0\xd0\xb2\xd9\xd7\xf7.";

// After the files dropped on the program: "按任意键退出... / Press any key to close"
inline constexpr std::string_view kPressAnyKey =
    "\xb0\xb4\xc8\xce\xd2\xe2\xbc\xfc\xcd\xcb\xb3\xf6... / Press any key to close";

// Of several files converted in one window (dropped on the program), a line about one
// starts with its path and this.
inline constexpr std::string_view kAfterSubject = ": ";

// A dropped folder with no file directly in it to convert: the folder's path, then
// ": 这个文件夹里没有可以转换的文件. / No file in this folder to convert."
inline constexpr std::string_view kNothingInFolderAfter =
    ": \xd5\xe2\xb8\xf6\xce\xc4\xbc\xfe\xbc\xd0\xc0\xef\xc3\xbb\xd3\xd0\xbf\xc9\xd2\xd4\xd7\xaa\xbb\xbb\xb5\xc4"
    "\xce\xc4\xbc\xfe. / No file in this folder to convert.";

// After a dropped file was packed beside a taken NAME.sav: NAME.sav's path, then
// ": 游戏只读取这个名字的存档. 要使用新存档, 请先把原来的文件移走, 再把新文件改成这个名字. /
// The game reads only this name: to play the new save, move the old file away and rename
// the new one to this name."
inline constexpr std::string_view kGameReadsAfter =
    ": \xd3\xce\xcf\xb7\xd6\xbb\xb6\xc1\xc8\xa1\xd5\xe2\xb8\xf6\xc3\xfb\xd7\xd6\xb5\xc4\xb4\xe6\xb5\xb5. "
    "\xd2\xaa\xca\xb9\xd3\xc3\xd0\xc2\xb4\xe6\xb5\xb5, \xc7\xeb\xcf\xc8\xb0\xd1\xd4\xad\xc0\xb4\xb5\xc4\xce\xc4\xbc\xfe"
    "\xd2\xc6\xd7\xdf, \xd4\xd9\xb0\xd1\xd0\xc2\xce\xc4\xbc\xfe\xb8\xc4\xb3\xc9\xd5\xe2\xb8\xf6\xc3\xfb\xd7\xd6. "
    "/ The game reads only this name: to play the new save, move the old file away and rename the new one to this "
    "name.";

// The usage screen. Leading spaces line the second call form up under the first and every
// description at column 16 (a Chinese character is two columns wide).
inline constexpr std::array<std::string_view, 15> kUsageLines{
    "",
    // "                Norvak 1.0 - 大航海家3 存档文件转换工具"
    "                Norvak 1.0 - \xb4\xf3\xba\xbd\xba\xa3\xbc\xd2"
    "3 \xb4\xe6\xb5\xb5\xce\xc4\xbc\xfe\xd7\xaa\xbb\xbb\xb9\xa4\xbe\xdf",
    "",
    // "使用方法:  Norvak Encode/Decode InputFile OutputFile"
    "\xca\xb9\xd3\xc3\xb7\xbd\xb7\xa8:  Norvak Encode/Decode InputFile OutputFile",
    "           Norvak --help",
    // "说明:"
    "\xcb\xb5\xc3\xf7:",
    // "  Encode/Decode 是二选一的,区分大小写,"
    "  Encode/Decode \xca\xc7\xb6\xfe\xd1\xa1\xd2\xbb\xb5\xc4,\xc7\xf8\xb7\xd6\xb4\xf3\xd0\xa1\xd0\xb4,",
    // "                使用 Encode 时进行加密操作, 使用 Decode 时进行解密操作."
    "                \xca\xb9\xd3\xc3 Encode \xca\xb1\xbd\xf8\xd0\xd0\xbc\xd3\xc3\xdc\xb2\xd9\xd7\xf7, "
    "\xca\xb9\xd3\xc3 Decode \xca\xb1\xbd\xf8\xd0\xd0\xbd\xe2\xc3\xdc\xb2\xd9\xd7\xf7.",
    // "  InputFile     输入文件的路径."
    "  InputFile     \xca\xe4\xc8\xeb\xce\xc4\xbc\xfe\xb5\xc4\xc2\xb7\xbe\xb6.",
    // "  OutputFile    输出文件的路径."
    "  OutputFile    \xca\xe4\xb3\xf6\xce\xc4\xbc\xfe\xb5\xc4\xc2\xb7\xbe\xb6.",
    // "  --help        打印此帮助信息."
    "  --help        \xb4\xf2\xd3\xa1\xb4\xcb\xb0\xef\xd6\xfa\xd0\xc5\xcf\xa2.",
    "",
    "                      Bug Report: bugs@norvak.example",
    "                            https://norvak.example",
    "",
};

// A fault of the program's own, not of the files, in any command: on standard error.
inline constexpr std::string_view kInternalFault = "Internal error: the output file is left as it was.";

// ---------------------------------------------------------------------------------------
// Decode: open failures and faults on standard error, capitalised

inline constexpr std::string_view kDecodeInputMissing = "Can not find input file.";
inline constexpr std::string_view kDecodeInputUnreadable = "Can not read input file.";
inline constexpr std::string_view kDecodeOutOfMemory = "Not enough memory to decode input file.";
inline constexpr std::string_view kDecodeDamagedBefore = "Input file is damaged: ";  // then the reason and "."
inline constexpr std::string_view kDecodeOutputUnopened = "Can not open output file.";
inline constexpr std::string_view kDecodeOutputUnwritable = "Can not write output file.";
inline constexpr std::string_view kDecodeDone = "file has decoded to ";  // then the output path

// ---------------------------------------------------------------------------------------
// Encode and Pack: every line on standard output (on standard error when the output is
// standard output), lower case

inline constexpr std::string_view kEncodeInputMissing = "can not open input file.";
inline constexpr std::string_view kEncodeInputUnreadable = "can not read input file.";
inline constexpr std::string_view kEncodeInputTooLarge = "can not encode a file of 2 GiB or more.";
inline constexpr std::string_view kEncodeOutputUnopened = "can not open output file.";
inline constexpr std::string_view kEncodeOutputUnwritable = "can not write output file.";
inline constexpr std::string_view kEncodeOutOfMemory = "not enough memory to encode input file.";
inline constexpr std::string_view kPackOutOfMemory = "not enough memory to pack input file.";
inline constexpr std::string_view kEncodeDone = "file has encoded to ";  // then the output path
inline constexpr std::string_view kPackDone = "file has packed to ";

}  // namespace norvak::messages
