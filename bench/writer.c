/* The least a program that writes a 462-byte dump as safely as zeb must do, the
 * start-up baseline of a conversion. "new" makes a file that is not there: written to a
 * temporary file beside it and synced, then linked in only if the name is still free,
 * and the directory synced, so that no part of a dump ever stands at the name, even
 * after a power cut. "replace" writes the temporary file with the old one's mode,
 * syncs it, renames it over the old one and syncs the directory, so that a failed
 * write or a power cut never loses the old file.
 *
 *     writer new|replace FILE
 */
#include <fcntl.h>
#include <libgen.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static int sync_dir_of(const char* path)
{
    char copy[4096];
    snprintf(copy, sizeof copy, "%s", path);
    int fd = open(dirname(copy), O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return 1;
    int bad = fsync(fd) != 0;
    return close(fd) != 0 || bad;
}

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    static unsigned char dump[462];
    dump[0] = 0xF0;
    dump[461] = 0xF7;
    int fresh = strcmp(argv[1], "new") == 0;
    struct stat old;
    if (!fresh && stat(argv[2], &old) != 0)
        return 1;
    char tmp[4096];
    if (snprintf(tmp, sizeof tmp, "%s.tmp-%ld", argv[2], (long)getpid()) >= (int)sizeof tmp)
        return 1;
    int fd = open(tmp, O_WRONLY | O_CREAT | O_EXCL, 0666);  /* the mode a new file takes */
    if (fd < 0)
        return 1;
    int bad = (!fresh && fchmod(fd, old.st_mode & 0777) != 0) || write(fd, dump, sizeof dump) != sizeof dump ||
              fsync(fd) != 0;
    bad = close(fd) != 0 || bad;
    bad = bad || (fresh ? link(tmp, argv[2]) != 0 : rename(tmp, argv[2]) != 0);
    if (bad || fresh)
        unlink(tmp);
    return bad || sync_dir_of(argv[2]);
}
