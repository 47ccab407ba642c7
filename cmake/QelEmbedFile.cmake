# cmake -DINPUT=<file> -DOUTPUT=<source> -DFUNCTION=<name> -P QelEmbedFile.cmake
# Writes a C++ source whose function <name>() returns the bytes of <file> as a QByteArray.
file(READ "${INPUT}" lHex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," lBytes "${lHex}")
string(REGEX REPLACE "(([^,]*,){32})" "\\1\n" lBytes "${lBytes}")
file(WRITE "${OUTPUT}.new"
  "// Generated from ${INPUT}; do not edit.\n"
  "#include <QByteArray>\n\n"
  "namespace {\nconst char cBytes[] = {\n${lBytes}\n};\n}\n\n"
  "QByteArray ${FUNCTION}() {\n"
  "  return QByteArray::fromRawData(cBytes, static_cast<qsizetype>(sizeof cBytes));\n}\n")
file(RENAME "${OUTPUT}.new" "${OUTPUT}")
