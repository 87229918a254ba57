// Whether a new file would be made in /dev, decided by the directory the kernel finds,
// not by the name's text: "/dev/shm/../x", "//dev/x" and a link to /dev all lead there.
#ifndef ZEB_DIAG_DEVDIR_H
#define ZEB_DIAG_DEVDIR_H

// Whether a file created at path would stand in /dev or a folder beneath it (but /dev/shm,
// a file system for files, and the folders beneath that). False when the folder path names
// does not exist or cannot be reached, where no file can be created either; true when the
// folder exists but where it lies cannot be told, as a name made in /dev is never wanted.
bool created_in_dev(const char* path);

#endif
