// Render passes and descriptor set layouts, made once per shape and kept by the device.
#pragma once
#include <vector>

#include "platform/gpu/vulkan_device.h"

namespace platform::gpu {

struct RenderPassShape {
    struct Attachment {
        TextureFormat format = TextureFormat::invalid;
        std::uint32_t samples = 1;
        LoadOp load = LoadOp::load;
        StoreOp store = StoreOp::store;
        bool resolve = false;
    };
    std::vector<Attachment> colors;
    bool has_depth = false;
    Attachment depth;
    LoadOp stencil_load = LoadOp::dont_care;
    StoreOp stencil_store = StoreOp::dont_care;

    std::vector<std::uint32_t> key() const;
};

GpuResult<VkRenderPass> renderPassFor(Device* device, const RenderPassShape& shape,
                                      std::string_view function);
// Set 0 and 2 hold combined samplers, 1 and 3 uniform blocks; `count` bindings from 0.
GpuResult<VkDescriptorSetLayout> setLayoutFor(Device* device, std::uint32_t set, std::uint32_t count,
                                              std::string_view function);

}  // namespace platform::gpu
