# Firebird's client library and its OO API headers (firebird/Interface.h), found once for the
# whole project: Debian's package ships no pkg-config file, so look both up directly.
find_library(QEL_FBCLIENT_LIBRARY NAMES fbclient REQUIRED)
find_path(QEL_FBCLIENT_INCLUDE_DIR NAMES firebird/Interface.h REQUIRED)
add_library(Qel::Firebird INTERFACE IMPORTED)
target_link_libraries(Qel::Firebird INTERFACE ${QEL_FBCLIENT_LIBRARY})
target_include_directories(Qel::Firebird INTERFACE ${QEL_FBCLIENT_INCLUDE_DIR})
