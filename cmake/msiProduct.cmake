# The Windows installer's ProductVersion and ProductCode for a release, printed as
# "<ProductVersion> <ProductCode>":  cmake -D VERSION=1.0.1.2 -P cmake/msiProduct.cmake
#
# The project's version has four fields, major.minor.patch.tweak, and the programs carry it as
# their file version. Windows Installer compares only the first three fields of a ProductVersion
# (major and minor up to 255, the third up to 65535), so a release that raised only the tweak
# would not replace the one before, and wixl's major upgrade has no way to replace an installed
# product of the same version. The third field therefore carries both of the last two:
#     ProductVersion = major.minor.(patch * 1000 + tweak)        1.0.1.2 -> 1.0.1002
# which keeps the order of releases while the tweak stays below 1000 and the patch at 65 or
# less (patch * 1000 + tweak at most 65535); other versions are refused here.
#
# The ProductCode follows from the version (a name-based UUID), so every build of one version is
# the same product: installing a rebuild over an installed release is refused as "already
# installed" instead of adding a second entry to the installed programs.
if(NOT VERSION MATCHES "^([0-9]+)\\.([0-9]+)\\.([0-9]+)\\.([0-9]+)$")
  message(FATAL_ERROR "VERSION must be major.minor.patch.tweak, not '${VERSION}'")
endif()
set(major ${CMAKE_MATCH_1})
set(minor ${CMAKE_MATCH_2})
set(patch ${CMAKE_MATCH_3})
set(tweak ${CMAKE_MATCH_4})
math(EXPR build "${patch} * 1000 + ${tweak}")
if(major GREATER 255 OR minor GREATER 255 OR tweak GREATER 999 OR build GREATER 65535)
  message(FATAL_ERROR "${VERSION} does not fit a Windows Installer version (major and minor at most "
                      "255, tweak at most 999, patch * 1000 + tweak at most 65535)")
endif()

# Any fixed UUID: it only seeds the product codes, and must never change.
set(product_code_namespace 6c1d7f0e-3b52-4f4e-9a51-2d8e0c6b9f43)
string(UUID product_code NAMESPACE ${product_code_namespace} NAME "lumeto-bridge ${VERSION}" TYPE SHA1 UPPER)
execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${major}.${minor}.${build} {${product_code}}")
