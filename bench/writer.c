/* The least a program that writes a 462-byte dump must do, the start-up baseline of
 * a conversion: "new" creates the file and writes it; "replace" writes a temporary
 * file beside it and renames it over the old one, so that a failed write never loses
 * the old file.
 *
 *     writer new|replace FILE
 */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    static unsigned char dump[462];
    dump[0] = 0xF0;
    dump[461] = 0xF7;
    if (strcmp(argv[1], "new") == 0) {
        int fd = open(argv[2], O_WRONLY | O_CREAT | O_EXCL, 0666);
        return fd < 0 || write(fd, dump, sizeof dump) != sizeof dump || close(fd) != 0;
    }
    char tmp[4096];
    if (snprintf(tmp, sizeof tmp, "%s.XXXXXX", argv[2]) >= (int)sizeof tmp)
        return 1;
    int fd = mkstemp(tmp);
    if (fd < 0)
        return 1;
    if (write(fd, dump, sizeof dump) != sizeof dump || close(fd) != 0 || rename(tmp, argv[2]) != 0) {
        unlink(tmp);
        return 1;
    }
    return 0;
}
