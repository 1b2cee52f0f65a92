# Warning and sanitizer flags shared by every target of the project.
add_library(vq7_options INTERFACE)
target_compile_options(vq7_options INTERFACE -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor
                                             -Wcast-align -Woverloaded-virtual -Wformat=2)
target_compile_definitions(vq7_options INTERFACE QT_NO_FOREACH)
if(VQ7_SANITIZE)
  target_compile_options(vq7_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer
                                               -fno-sanitize-recover=undefined)
  target_link_options(vq7_options INTERFACE -fsanitize=address,undefined)
endif()

foreach(code IN ITEMS VQ7_IDCODE1 VQ7_IDCODE2)
  string(LENGTH "${${code}}" len)
  if(NOT len EQUAL 16 OR NOT "${${code}}" MATCHES "^[ -~]+$")
    message(FATAL_ERROR "${code} must be 16 printable ASCII characters")
  endif()
endforeach()

# Windows: the version resource every program carries (the About box reads it; Explorer shows it).
function(vq7_version_resource target description)
  if(WIN32)
    set(VQ7_RC_NAME ${target})
    set(VQ7_RC_DESCRIPTION "${description}")
    configure_file(${PROJECT_SOURCE_DIR}/src/app/vq7update.rc.in ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc @ONLY)
    target_sources(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc)
  endif()
endfunction()
