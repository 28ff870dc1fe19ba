/*
 * Compiles the text between a find expression's braces into a tree of Node objects and judges
 * resource names against it. Parser reads the text by recursive descent, lowest precedence first:
 * either handles ||, both handles &&, and unary handles !, parentheses and a single comparison.
 * compile keeps the root. matches parses a resource name into a ResourceName and asks the root
 * whether it holds; each comparison fetches the value that attributeOf derives from the parsed
 * name and compares it with compare. An empty or blank part gives no filter at all, which matches
 * every name.
 */
#include "FindFilter.h"

#include <cctype>
#include <cstdlib>
#include <optional>
#include <variant>
#include <vector>

#include "ResourceName.h"

namespace vantrelvisa {
namespace {

struct KnownAttribute {
    const char* name;
    ViAttr id;
};

// The only attribute names a comparison may use, matched exactly and with case; any other name
// makes compile fail.
constexpr KnownAttribute kAttributes[] = {
    {"VI_ATTR_RSRC_CLASS", VI_ATTR_RSRC_CLASS},
    {"VI_ATTR_RSRC_NAME", VI_ATTR_RSRC_NAME},
    {"VI_ATTR_INTF_TYPE", VI_ATTR_INTF_TYPE},
    {"VI_ATTR_INTF_NUM", VI_ATTR_INTF_NUM},
    {"VI_ATTR_TCPIP_ADDR", VI_ATTR_TCPIP_ADDR},
    {"VI_ATTR_TCPIP_HOSTNAME", VI_ATTR_TCPIP_HOSTNAME},
    {"VI_ATTR_TCPIP_PORT", VI_ATTR_TCPIP_PORT},
    {"VI_ATTR_TCPIP_DEVICE_NAME", VI_ATTR_TCPIP_DEVICE_NAME},
    {"VI_ATTR_TCPIP_IS_HISLIP", VI_ATTR_TCPIP_IS_HISLIP},
    {"VI_ATTR_GPIB_PRIMARY_ADDR", VI_ATTR_GPIB_PRIMARY_ADDR},
    {"VI_ATTR_GPIB_SECONDARY_ADDR", VI_ATTR_GPIB_SECONDARY_ADDR},
    {"VI_ATTR_MANF_ID", VI_ATTR_MANF_ID},
    {"VI_ATTR_MODEL_CODE", VI_ATTR_MODEL_CODE},
    {"VI_ATTR_USB_SERIAL_NUM", VI_ATTR_USB_SERIAL_NUM},
    {"VI_ATTR_USB_INTFC_NUM", VI_ATTR_USB_INTFC_NUM},
};

using Value = std::variant<int64_t, std::string>;

// The value of attribute `id` that the resource's name gives, if it has that attribute.
std::optional<Value> attributeOf(const ResourceName& n, ViAttr id) {
    const bool tcpip = n.interface == InterfaceKind::tcpip;
    const bool instr = n.resourceClass == ResourceClass::instr;
    switch (id) {
        case VI_ATTR_RSRC_CLASS:
            return std::string(n.className());
        case VI_ATTR_RSRC_NAME:
            return n.canonical();
        case VI_ATTR_INTF_TYPE:
            return static_cast<int64_t>(n.interface);
        case VI_ATTR_INTF_NUM:
            return static_cast<int64_t>(n.board);
        case VI_ATTR_TCPIP_ADDR:
        // Both give the host field parsed from the name, whether it was written as a host name or
        // as an address.
        case VI_ATTR_TCPIP_HOSTNAME:
            if (tcpip) return n.host;
            break;
        case VI_ATTR_TCPIP_PORT:
            // Only SOCKET names carry their port here; an INSTR name has no VI_ATTR_TCPIP_PORT, so
            // any comparison with it is false.
            if (tcpip && n.resourceClass == ResourceClass::socket)
                return static_cast<int64_t>(n.port);
            break;
        case VI_ATTR_TCPIP_DEVICE_NAME:
            if (tcpip && instr) return n.lanDeviceName;
            break;
        case VI_ATTR_TCPIP_IS_HISLIP:
            // Reported as 1 or 0, so that it compares equal to VI_TRUE or VI_FALSE, which value()
            // reads as those numbers.
            if (tcpip && instr) return static_cast<int64_t>(n.lanProtocol == LanProtocol::hislip);
            break;
        case VI_ATTR_GPIB_PRIMARY_ADDR:
            if (n.interface == InterfaceKind::gpib) return static_cast<int64_t>(n.gpibPrimary);
            break;
        case VI_ATTR_GPIB_SECONDARY_ADDR:
            if (n.interface == InterfaceKind::gpib) return static_cast<int64_t>(n.gpibSecondary);
            break;
        case VI_ATTR_MANF_ID:
            if (n.interface == InterfaceKind::usb) return static_cast<int64_t>(n.usbVendor);
            break;
        case VI_ATTR_MODEL_CODE:
            if (n.interface == InterfaceKind::usb) return static_cast<int64_t>(n.usbProduct);
            break;
        case VI_ATTR_USB_SERIAL_NUM:
            if (n.interface == InterfaceKind::usb) return n.usbSerial;
            break;
        case VI_ATTR_USB_INTFC_NUM:
            // A name without an interface number, kept as a negative value, reports interface 0.
            if (n.interface == InterfaceKind::usb)
                return static_cast<int64_t>(n.usbInterface < 0 ? 0 : n.usbInterface);
            break;
        default:
            break;
    }
    return std::nullopt;
}

enum class Op { equal, notEqual, less, lessEqual, greater, greaterEqual };

bool compare(const Value& left, Op op, const Value& right) {
    if (left.index() != right.index()) return false;  // a number never equals a string
    // Both sides hold the same alternative here, so the variant's ordering compares the numbers,
    // or the strings byte by byte and with case: "inst0" does not equal "INST0".
    const int order = left < right ? -1 : right < left ? 1 : 0;
    switch (op) {
        case Op::equal:
            return order == 0;
        case Op::notEqual:
            return order != 0;
        case Op::less:
            return order < 0;
        case Op::lessEqual:
            return order <= 0;
        case Op::greater:
            return order > 0;
        case Op::greaterEqual:
            return order >= 0;
    }
    return false;
}

}  // namespace

// One node of the compiled filter: a comparison uses attribute, op and value; both and either use
// left and right; negation uses left only.
struct FindFilter::Node {
    enum class Kind { comparison, both, either, negation } kind = Kind::comparison;
    ViAttr attribute = 0;
    Op op = Op::equal;
    Value value;
    std::unique_ptr<Node> left, right;

    bool holds(const ResourceName& name) const {
        switch (kind) {
            case Kind::comparison: {
                std::optional<Value> actual = attributeOf(name, attribute);
                // A missing attribute makes every comparison false, != included; so
                // VI_ATTR_TCPIP_PORT!=5025 fails for an INSTR name, while
                // !(VI_ATTR_TCPIP_PORT==5025) holds for it.
                return actual && compare(*actual, op, value);
            }
            case Kind::both:
                return left->holds(name) && right->holds(name);
            case Kind::either:
                return left->holds(name) || right->holds(name);
            case Kind::negation:
                return !left->holds(name);
        }
        return false;
    }
};

namespace {

using Node = FindFilter::Node;

// Recursive descent over the attribute part; every failure leaves `ok` false. Nesting is
// bounded so that a hostile expression cannot exhaust the stack.
class Parser {
  public:
    explicit Parser(std::string_view text) : text_(text) {}

    std::unique_ptr<Node> parse() {
        auto node = either(0);
        skipBlanks();
        // Text left after a complete expression, such as a stray closing parenthesis, fails the
        // whole part.
        if (at_ != text_.size()) return nullptr;
        return node;
    }

  private:
    // Bounds only nesting through ! and parentheses; chains of && and || add no depth here and are
    // bounded by the length check in compile.
    static constexpr int kMaxDepth = 32;

    void skipBlanks() {
        while (at_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[at_]))) ++at_;
    }
    bool take(std::string_view token) {
        skipBlanks();
        if (text_.substr(at_, token.size()) != token) return false;
        at_ += token.size();
        return true;
    }
    static std::unique_ptr<Node> join(Node::Kind kind, std::unique_ptr<Node> left,
                                      std::unique_ptr<Node> right) {
        // A failed operand yields nullptr, which also ends the caller's loop.
        if (!left || !right) return nullptr;
        auto node = std::make_unique<Node>();
        node->kind = kind;
        node->left = std::move(left);
        node->right = std::move(right);
        return node;
    }

    std::unique_ptr<Node> either(int depth) {
        auto node = both(depth);
        while (node && take("||")) node = join(Node::Kind::either, std::move(node), both(depth));
        return node;
    }
    std::unique_ptr<Node> both(int depth) {
        auto node = unary(depth);
        while (node && take("&&")) node = join(Node::Kind::both, std::move(node), unary(depth));
        return node;
    }
    std::unique_ptr<Node> unary(int depth) {
        if (depth > kMaxDepth) return nullptr;
        // Rejected before the ! test, which would otherwise take the first character of "!=" as a
        // negation.
        if (take("!=")) return nullptr;
        if (take("!")) {
            auto inner = unary(depth + 1);
            if (!inner) return nullptr;
            auto node = std::make_unique<Node>();
            node->kind = Node::Kind::negation;
            node->left = std::move(inner);
            return node;
        }
        if (take("(")) {
            auto inner = either(depth + 1);
            if (!inner || !take(")")) return nullptr;
            return inner;
        }
        return comparison();
    }
    std::string word() {
        skipBlanks();
        const size_t start = at_;
        // Letters, digits and underscores only, so an attribute name ends right before its
        // operator and a number token ends at any other character.
        while (at_ < text_.size() &&
               (std::isalnum(static_cast<unsigned char>(text_[at_])) || text_[at_] == '_'))
            ++at_;
        return std::string(text_.substr(start, at_ - start));
    }
    std::unique_ptr<Node> comparison() {
        auto node = std::make_unique<Node>();
        const std::string name = word();
        bool known = false;
        for (const auto& attribute : kAttributes) {
            if (name == attribute.name) {
                node->attribute = attribute.id;
                known = true;
            }
        }
        if (!known) return nullptr;
        // Two-character operators are tried first: testing < before <= would read
        // VI_ATTR_INTF_NUM<=1 as < followed by the value "=1", which fails.
        if (take("=="))
            node->op = Op::equal;
        else if (take("!="))
            node->op = Op::notEqual;
        else if (take("<="))
            node->op = Op::lessEqual;
        else if (take(">="))
            node->op = Op::greaterEqual;
        else if (take("<"))
            node->op = Op::less;
        else if (take(">"))
            node->op = Op::greater;
        else
            return nullptr;
        if (!value(node->value)) return nullptr;
        return node;
    }
    bool value(Value& out) {
        skipBlanks();
        // A quoted string runs to the next quote; there is no escape, so a value cannot contain a
        // quote.
        if (at_ < text_.size() && text_[at_] == '"') {
            const size_t end = text_.find('"', at_ + 1);
            if (end == std::string_view::npos) return false;
            out = std::string(text_.substr(at_ + 1, end - at_ - 1));
            at_ = end + 1;
            return true;
        }
        // The minus sign is read apart from the word, which skips blanks itself, so -5 and - 5
        // both give -5, while -VI_TRUE is refused.
        const bool negative = at_ < text_.size() && text_[at_] == '-';
        if (negative) ++at_;
        const std::string token = word();
        if (!negative && token == "VI_TRUE") return out = int64_t{1}, true;
        if (!negative && token == "VI_FALSE") return out = int64_t{0}, true;
        // Twenty characters cover any unsigned 64-bit number; longer tokens are refused before
        // conversion.
        if (token.empty() || token.size() > 20) return false;
        char* end = nullptr;
        // Base 0 lets strtoull read 0x-prefixed hexadecimal as well as decimal; the end check then
        // refuses a token with anything left over, such as 12ab.
        const unsigned long long number = std::strtoull(token.c_str(), &end, 0);
        if (*end != '\0' || number > 0xFFFFFFFFull) return false;
        // Magnitudes are at most 0xFFFFFFFF, so values run from -4294967295 to 4294967295 and the
        // negation cannot overflow int64_t.
        out = negative ? -static_cast<int64_t>(number) : static_cast<int64_t>(number);
        return true;
    }

    std::string_view text_;
    size_t at_ = 0;
};

}  // namespace

FindFilter::FindFilter() = default;
FindFilter::~FindFilter() = default;
FindFilter::FindFilter(FindFilter&&) noexcept = default;
FindFilter& FindFilter::operator=(FindFilter&&) noexcept = default;

ViStatus FindFilter::compile(std::string_view text) {
    // Chains of && and || nest one level per term; the bound keeps judging and freeing
    // them well within the stack.
    constexpr std::size_t kLongestPart = 2048;
    // Cleared first, so a filter compiled earlier never survives a later compile, whether it
    // succeeds or fails.
    root_.reset();
    if (text.size() > kLongestPart) return VI_ERROR_INV_EXPR;
    // An empty or blank part means no filter: root_ stays empty and matches accepts every name.
    if (text.find_first_not_of(" \t") == std::string_view::npos) return VI_SUCCESS;  // "{}"
    root_ = Parser(text).parse();
    return root_ ? VI_SUCCESS : VI_ERROR_INV_EXPR;
}

bool FindFilter::matches(const std::string& resourceName) const {
    if (!root_) return true;
    ResourceName name;
    // With a filter present, a name that does not parse matches nothing.
    if (parseResourceName(resourceName, name) != VI_SUCCESS) return false;
    return root_->holds(name);
}

}  // namespace vantrelvisa
