// Hard links for the in-memory file system, which has none of its own. zeb and unzeb
// put a new file under its name with link(), so that a file that appeared meanwhile is
// never replaced. The second name gets a node of its own that shares the file's bytes
// and number: all that the programs ask of a link is the same bytes under the new name,
// an error if the name is taken, and lstat telling that the name still is theirs.
mergeInto(LibraryManager.library, {
  __syscall_linkat__deps: ['$FS', '$SYSCALLS'],
  __syscall_linkat: function(olddirfd, oldpath, newdirfd, newpath, flags) {
    try {
      oldpath = SYSCALLS.calculateAt(olddirfd, SYSCALLS.getStr(oldpath));
      newpath = SYSCALLS.calculateAt(newdirfd, SYSCALLS.getStr(newpath));
      var old = FS.lookupPath(oldpath).node;
      if (!FS.isFile(old.mode))
        return -{{{ cDefine('EPERM') }}};
      var node = FS.mknod(newpath, old.mode, 0);
      node.contents = old.contents;
      node.usedBytes = old.usedBytes;
      node.timestamp = old.timestamp;
      node.id = old.id;
      return 0;
    } catch (e) {
      if (typeof FS == 'undefined' || !(e instanceof FS.ErrnoError))
        throw e;
      return -e.errno;
    }
  },
});
