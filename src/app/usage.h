// The usage screen that a lone --help, /? or -h shows.
#pragma once

namespace norvak {

void print_usage();

}  // namespace norvak
