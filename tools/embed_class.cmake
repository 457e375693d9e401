# Writes a C++ source holding one compiled Java class as bytes.
# -DCLASS=<the .class file> -DOUT=<the .cpp to write> -DNAME=<the function answering the bytes>
file(READ ${CLASS} hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" bytes "${bytes}")
file(WRITE ${OUT}.tmp
"// Generated when the program is built; do not edit.
#include <string_view>

namespace varuno::loaders {
namespace {
const unsigned char kClass[] = {
${bytes}};
}  // namespace

std::string_view ${NAME}() {
    return {reinterpret_cast<const char*>(kClass), sizeof kClass};
}
}  // namespace varuno::loaders
")
file(RENAME ${OUT}.tmp ${OUT})
