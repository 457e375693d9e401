#include "base/outside_json.hpp"

#include "base/failure_text.hpp"
#include "base/record.hpp"

namespace varuno::record {

Result<nlohmann::json> read_outside_json(std::string_view text, std::string_view sentence) {
    auto value = read<nlohmann::json>(text);
    if (!value) return fail(base::with_cause(sentence, value.error().message));
    return value;
}

}  // namespace varuno::record
