#include "engine/game/gameobj/components.h"

namespace engine {

std::optional<std::uint32_t> baseShipType(std::uint32_t t) {
    if (t == 53 || t == 219 || t == 220) return 120;
    if (t == 54 || t == 64 || t == 221 || t == 222) return 194;
    if (t == 160) return 19;
    if (t == 161 || t == 162 || t == 226) return 176;
    if (t == 218) return 15;
    if (t >= 227 && t <= 239) return 33;
    return std::nullopt;
}

namespace {

std::string_view partName(const ModelInstance& instance, std::uint64_t node) {
    if (!instance.model || node >= instance.model->parts.size()) return {};
    return instance.model->parts[node].record.name();
}

}  // namespace

std::optional<FoundNode> findModelNode(ModelInstance& instance, std::string_view name) {
    for (std::uint64_t k = 0; k < instance.nodes.count; ++k)
        if (!instance.nodes[k].destroyed && partName(instance, k) == name) return FoundNode{&instance, k};
    for (SubModel& sub : instance.sub_models)
        if (sub.instance)
            if (auto found = findModelNode(*sub.instance, name)) return found;
    return std::nullopt;
}

bool anyNodeIntact(const GameObject& object) {
    const auto count = object.component_count < 0 ? 0 : std::min<std::size_t>(object.component_count, 60);
    for (std::size_t i = 0; i < count; ++i)
        if (object.components[i] && !object.components[i]->destroyed) return true;
    return false;
}

void setNodeSubtreeFlag(ModelInstance& instance, std::uint64_t node, std::uint32_t mask, bool on) {
    if (node >= instance.nodes.count) return;
    ModelNode& n = instance.nodes[node];
    n.part_flags = on ? (n.part_flags | mask) : (n.part_flags & ~mask);
    for (std::uint64_t child = 0; child < instance.nodes.count; ++child) {
        const ModelNode& c = instance.nodes[child];
        if (c.has_parent && c.parent == node && child != node) setNodeSubtreeFlag(instance, child, mask, on);
    }
}

namespace {

// The instance (the object's own or one hung on it) that holds `node`, and its index there.
std::optional<FoundNode> locateNode(ModelInstance& instance, const ModelNode* node) {
    if (instance.nodes.count && node >= instance.nodes.items && node < instance.nodes.items + instance.nodes.count)
        return FoundNode{&instance, static_cast<std::uint64_t>(node - instance.nodes.items)};
    for (SubModel& sub : instance.sub_models)
        if (sub.instance)
            if (auto found = locateNode(*sub.instance, node)) return found;
    for (CarriedInstance& carried : instance.carried)
        if (carried.live && carried.instance)
            if (auto found = locateNode(*carried.instance, node)) return found;
    return std::nullopt;
}

void knockOut(GameObject& object, ModelNode* node) {
    if (!(object.has_instance & 1) || !node || node->destroyed) return;
    const auto found = locateNode(object.instance, node);
    if (!found) return;
    node->knocked_out = 1;
    destroyModelNode(object, *found->instance, found->node);
}

}  // namespace

void checkDestroyedComponents(GameObject& object) {
    if (!object.destroyed_component) return;
    object.destroyed_component = 0;
    const auto count = object.component_count < 0 ? 0 : std::min<std::size_t>(object.component_count, 60);
    for (std::size_t i = 0; i < count; ++i) {
        ModelNode* node = object.components[i];
        if (node && !node->destroyed && node->hit_points < 0) knockOut(object, node);
    }
}

int destroyNamedComponents(GameObject& object, std::string_view name) {
    if (!(object.has_instance & 1)) return 0;
    int destroyed = 0;
    while (auto found = findModelNode(object.instance, name)) {
        ModelNode& node = found->instance->nodes[found->node];
        node.knocked_out = 1;
        destroyModelNode(object, *found->instance, found->node);
        ++destroyed;
    }
    return destroyed;
}

}  // namespace engine
