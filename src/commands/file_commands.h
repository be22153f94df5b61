// The file commands. Each owns its files and buffers for the length of its call, reports
// what it did as console lines and returns true when it finished. A `subject`, when given,
// starts each of its failure lines ("Save2.sav: Can not open output file."), for runs that
// convert several files in one window.
#pragma once

#include <string>
#include <string_view>

namespace norvak {

bool decode_file(const std::string& input_path, const std::string& output_path, std::string_view subject = {});
bool encode_file(const std::string& input_path, const std::string& output_path, std::string_view subject = {});
bool pack_file(const std::string& input_path, const std::string& output_path, std::string_view subject = {});

// A file a player dropped on the program, converted beside itself: a save decoded to
// NAME.bin, any other file packed to NAME.sav; a .sav that does not decode is reported as
// Decode reports it. A taken name is never overwritten: "NAME (2).bin" and on are tried.
// Every failure line starts with the file's path.
bool convert_dropped_file(const std::string& input_path);

}  // namespace norvak
