/* A "cmd.exe" that is not the system's: planted in the current folder, it tells that it
   ran, on its output and by a file, and ends. */
#include <stdio.h>

int main(void) {
    FILE* mark = fopen("planted-cmd-ran", "w");
    if (mark) fclose(mark);
    puts("PLANTED-CMD-RAN");
    return 0;
}
