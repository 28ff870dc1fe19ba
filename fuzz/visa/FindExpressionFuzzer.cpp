// A find expression (up to the first line feed) and a resource name (the rest): compiling
// either fails or gives an expression that judges any name without crashing, and the
// attribute part's nesting cannot exhaust the stack.
#include <cstdint>
#include <string>
#include <string_view>

#include "FindExpression.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vantrelvisa;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    const size_t split = text.find('\n');
    const std::string_view expressionText = text.substr(0, split);
    const std::string name(split == std::string_view::npos ? std::string_view()
                                                           : text.substr(split + 1));
    FindExpression expression;
    if (expression.compile(expressionText) != VI_SUCCESS) return 0;
    expression.matches(name);
    return 0;
}
