/* The benchmark's floor for reading a sysex file: the file read in blocks of 64 KiB
 * and searched for F0 bytes with memchr, as fast as a reader of it can be. Prints
 * how many F0 bytes it found.
 *
 *     memchr_pass FILE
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
    static unsigned char block[1 << 16];
    long found = 0;
    ssize_t got;
    while ((got = read(fd, block, sizeof block)) > 0)
        for (unsigned char* p = block; (p = memchr(p, 0xF0, (size_t)(block + got - p))) != NULL; p++)
            found++;
    close(fd);
    printf("%ld\n", found);
    return got < 0;
}
