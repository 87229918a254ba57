/* The benchmark's floor for reading a kit file: the file read in blocks of 64 KiB, each
 * line end found with memchr and each line's first byte looked at, as the least a line
 * reader that passes over comment lines must do. Prints how many lines do not start
 * with '/'.
 *
 *     memchr_lines FILE
 */
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    int fd = open(argv[1], O_RDONLY);
    if (fd < 0)
        return 1;
    static char block[1 << 16];
    long other = 0;
    int at_line_start = 1;
    ssize_t got;
    while ((got = read(fd, block, sizeof block)) > 0) {
        const char* p = block;
        const char* end = block + got;
        while (p < end) {
            if (at_line_start)
                other += *p != '/';
            const char* nl = memchr(p, '\n', (size_t)(end - p));
            at_line_start = nl != NULL;
            p = nl ? nl + 1 : end;
        }
    }
    close(fd);
    printf("%ld\n", other);
    return got < 0;
}
