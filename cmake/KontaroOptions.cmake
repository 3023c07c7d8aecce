# kontaro_options: the warnings and Qt safety macros every Kontaro target
# compiles with, inherited through the core library.
add_library(kontaro_options INTERFACE)
target_compile_options(kontaro_options INTERFACE -Wall -Wextra -Wpedantic)
target_compile_definitions(kontaro_options INTERFACE
  QT_NO_CAST_FROM_ASCII QT_USE_QSTRINGBUILDER
  # qcustomplot.h still uses foreach: a target that includes it sets the
  # property KONTARO_INCLUDES_QCUSTOMPLOT, and only there is foreach allowed.
  $<$<NOT:$<BOOL:$<TARGET_PROPERTY:KONTARO_INCLUDES_QCUSTOMPLOT>>>:QT_NO_FOREACH>)
if(KONTARO_SANITIZE)
  target_compile_options(kontaro_options INTERFACE
    -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(kontaro_options INTERFACE -fsanitize=address,undefined)
endif()
