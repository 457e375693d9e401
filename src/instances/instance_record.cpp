#include "instances/instance_record.hpp"

namespace varuno::instances {

Result<Instance> parse_instance(std::string_view text) { return record::read<Instance>(text); }

Result<Instance> instance_from_json_value(const nlohmann::ordered_json& value) {
    return record::read_value<Instance>(value);
}

std::string serialize_instance(const Instance& instance) { return record::write(instance); }

nlohmann::ordered_json instance_to_json_value(const Instance& instance) {
    return record::ordered_value_of_own_text(serialize_instance(instance));
}

std::string serialize_environment(const Environment& environment) { return record::write(environment); }

Environment default_environment() { return Environment{}; }

std::string default_loader_name() { return "vanilla"; }

}  // namespace varuno::instances
