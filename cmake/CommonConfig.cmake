# One interface target carries the language level, the warnings and the Qt
# hygiene defines for every target of the project.
add_library(vz_options INTERFACE)
add_library(vizozaz::options ALIAS vz_options)

target_compile_features(vz_options INTERFACE cxx_std_17)
target_compile_options(vz_options INTERFACE -Wall -Wextra)
if(VIZOZAZ_WERROR)
  target_compile_options(vz_options INTERFACE -Werror)
endif()
if(VIZOZAZ_SANITIZE)
  target_compile_options(vz_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer)
  target_link_options(vz_options INTERFACE -fsanitize=address,undefined)
endif()
target_compile_definitions(vz_options INTERFACE
  QT_DISABLE_DEPRECATED_BEFORE=0x050F00
  QT_NO_CAST_TO_ASCII
  QT_NO_URL_CAST_FROM_STRING
)
