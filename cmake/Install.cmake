# What `cmake --install` puts under the prefix, and the Debian package that
# CPack makes of it (scripts/package.sh).
include(GNUInstallDirs)

install(TARGETS varquil RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/doc/varquil.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The completion scripts are the binary's own `completion SHELL` output,
# made at build time so that they always match its flags.
set(completion_dir ${PROJECT_BINARY_DIR}/completions)
set(completion_files)
foreach(shell_and_file IN ITEMS "bash|varquil" "zsh|_varquil"
                                "fish|varquil.fish")
  string(REPLACE "|" ";" shell_and_file "${shell_and_file}")
  list(GET shell_and_file 0 shell)
  list(GET shell_and_file 1 file)
  add_custom_command(
    OUTPUT ${completion_dir}/${shell}/${file}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${completion_dir}/${shell}
    COMMAND $<TARGET_FILE:varquil> completion ${shell}
            > ${completion_dir}/${shell}/${file}
    DEPENDS varquil
    COMMENT "Writing the ${shell} completion script"
    VERBATIM)
  list(APPEND completion_files ${completion_dir}/${shell}/${file})
endforeach()
add_custom_target(completions ALL DEPENDS ${completion_files})
install(FILES ${completion_dir}/bash/varquil
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/bash-completion/completions)
install(FILES ${completion_dir}/zsh/_varquil
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/zsh/vendor-completions)
install(FILES ${completion_dir}/fish/varquil.fish
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/fish/vendor_completions.d)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME varquil)
set(CPACK_PACKAGE_VENDOR "varquil developers")
set(CPACK_PACKAGE_CONTACT "varquil developers <varquil@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "show what an X.509 certificate holds and whether the system trusts it")
set(CPACK_PACKAGE_DESCRIPTION
    "varquil reads certificates from files, standard input (PEM, DER, PKCS#7,
PKCS#12, base64) or a TLS server's handshake and prints an indented report:
trust against the system root store, identity, validity, algorithms,
subject alternative names, CRL and OCSP addresses, policies, and the issuer
chain, fetched through each certificate's CA-issuers URL.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# dpkg-shlibdeps finds the libraries the ELF files link against.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# libcurl is opened with dlopen at the first issuer download
# (src/plov/curl_api.cpp), so no ELF file names it and dpkg-shlibdeps cannot
# see it; ca-certificates holds the system roots of the trust check.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libcurl4")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "ca-certificates")
set(CPACK_STRIP_FILES ON)
include(CPack)
