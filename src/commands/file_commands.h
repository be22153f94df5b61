// The file commands. Each owns its files and buffers for the length of its call, reports
// what it did as console lines and returns true when it finished.
#pragma once

#include <string>

namespace norvak {

bool decode_file(const std::string& input_path, const std::string& output_path);
bool encode_file(const std::string& input_path, const std::string& output_path);
bool pack_file(const std::string& input_path, const std::string& output_path);

// A file a player dropped on the program, converted beside itself: a save decoded to
// NAME.bin, any other file packed to NAME.sav; a .sav that does not decode is reported as
// Decode reports it. A taken name is never overwritten: "NAME (2).bin" and on are tried.
bool convert_dropped_file(const std::string& input_path);

}  // namespace norvak
