# What Debian's tools ask of the package beyond the install rules' tree, added to CPack's
# staging tree before it is packed: gzipped manual pages, a changelog and the copyright
# file in the documentation's folder, and the note that the programs are static on purpose.
set(stage ${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX})
set(doc ${stage}/share/doc/zeb)

# gzip -n keeps no name or time in the file, so the package's bytes depend on its contents only.
function(gzip_in_place file)
  execute_process(COMMAND gzip -9nf ${file} RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gzip ${file} failed")
  endif()
endfunction()

file(GLOB pages ${stage}/share/man/man1/*.1)
foreach(page ${pages})
  gzip_in_place(${page})
endforeach()

# The date is the release's (SOURCE_DATE_EPOCH, the commit's) when it is set.
string(TIMESTAMP date "%a, %d %b %Y %H:%M:%S +0000" UTC)
file(WRITE ${doc}/changelog "zeb (${CPACK_PACKAGE_VERSION}) unstable; urgency=medium

  * zeb ${CPACK_PACKAGE_VERSION}.

 -- ${CPACK_PACKAGE_CONTACT}  ${date}
")
# The modes a package's files have, whatever the umask or the modes of the sources' checkout.
set(plain OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
file(CHMOD ${doc}/changelog PERMISSIONS ${plain})
gzip_in_place(${doc}/changelog)
file(COPY ${CMAKE_CURRENT_LIST_DIR}/copyright DESTINATION ${doc} FILE_PERMISSIONS ${plain})
file(COPY ${CMAKE_CURRENT_LIST_DIR}/lintian-overrides DESTINATION ${stage}/share/lintian/overrides
     FILE_PERMISSIONS ${plain})
file(RENAME ${stage}/share/lintian/overrides/lintian-overrides ${stage}/share/lintian/overrides/zeb)
