// Graphics pipelines, with the render passes and descriptor layouts they are made against.
#include <fmt/format.h>

#include "platform/gpu/pipelines.h"

namespace platform::gpu {

namespace {

VkAttachmentLoadOp loadOp(LoadOp op) {
    switch (op) {
        case LoadOp::clear: return VK_ATTACHMENT_LOAD_OP_CLEAR;
        case LoadOp::dont_care: return VK_ATTACHMENT_LOAD_OP_DONT_CARE;
        default: return VK_ATTACHMENT_LOAD_OP_LOAD;
    }
}

VkAttachmentStoreOp storeOp(StoreOp op) {
    return (op == StoreOp::store || op == StoreOp::resolve_and_store) ? VK_ATTACHMENT_STORE_OP_STORE
                                                                      : VK_ATTACHMENT_STORE_OP_DONT_CARE;
}

}  // namespace

std::vector<std::uint32_t> RenderPassShape::key() const {
    std::vector<std::uint32_t> k;
    for (const Attachment& c : colors)
        k.insert(k.end(), {std::uint32_t(c.format), c.samples, std::uint32_t(c.load), std::uint32_t(c.store),
                           std::uint32_t(c.resolve)});
    k.push_back(0xFFFFFFFFu);
    if (has_depth)
        k.insert(k.end(),
                 {std::uint32_t(depth.format), depth.samples, std::uint32_t(depth.load),
                  std::uint32_t(depth.store), std::uint32_t(stencil_load), std::uint32_t(stencil_store)});
    return k;
}

GpuResult<VkRenderPass> renderPassFor(Device* d, const RenderPassShape& shape, std::string_view fn) {
    std::vector<std::uint32_t> key = shape.key();
    if (auto it = d->render_passes.find(key); it != d->render_passes.end()) return it->second;
    std::vector<VkAttachmentDescription> attachments;
    std::vector<VkAttachmentReference> colors, resolves;
    bool any_resolve = false;
    for (const RenderPassShape::Attachment& c : shape.colors) {
        VkAttachmentDescription a{};
        a.format = formatInfo(c.format).vk;
        a.samples = VkSampleCountFlagBits(c.samples);
        a.loadOp = loadOp(c.load);
        a.storeOp = storeOp(c.store);
        a.stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
        a.stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
        a.initialLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
        a.finalLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
        colors.push_back({std::uint32_t(attachments.size()), VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL});
        attachments.push_back(a);
        any_resolve = any_resolve || c.resolve;
    }
    for (const RenderPassShape::Attachment& c : shape.colors) {
        if (!c.resolve) {
            resolves.push_back({VK_ATTACHMENT_UNUSED, VK_IMAGE_LAYOUT_UNDEFINED});
            continue;
        }
        VkAttachmentDescription a{};
        a.format = formatInfo(c.format).vk;
        a.samples = VK_SAMPLE_COUNT_1_BIT;
        a.loadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
        a.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
        a.stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
        a.stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
        a.initialLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
        a.finalLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
        resolves.push_back({std::uint32_t(attachments.size()), VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL});
        attachments.push_back(a);
    }
    VkAttachmentReference depth_ref{VK_ATTACHMENT_UNUSED, VK_IMAGE_LAYOUT_UNDEFINED};
    if (shape.has_depth) {
        const FormatInfo& f = formatInfo(shape.depth.format);
        VkAttachmentDescription a{};
        a.format = f.vk;
        a.samples = VkSampleCountFlagBits(shape.depth.samples);
        a.loadOp = loadOp(shape.depth.load);
        a.storeOp = storeOp(shape.depth.store);
        a.stencilLoadOp = f.stencil ? loadOp(shape.stencil_load) : VK_ATTACHMENT_LOAD_OP_DONT_CARE;
        a.stencilStoreOp = f.stencil ? storeOp(shape.stencil_store) : VK_ATTACHMENT_STORE_OP_DONT_CARE;
        a.initialLayout = VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
        a.finalLayout = VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
        depth_ref = {std::uint32_t(attachments.size()), VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL};
        attachments.push_back(a);
    }
    VkSubpassDescription sub{};
    sub.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
    sub.colorAttachmentCount = std::uint32_t(colors.size());
    sub.pColorAttachments = colors.data();
    sub.pResolveAttachments = any_resolve ? resolves.data() : nullptr;
    sub.pDepthStencilAttachment = shape.has_depth ? &depth_ref : nullptr;
    auto ci = vkInfo<VkRenderPassCreateInfo>(VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO);
    ci.attachmentCount = std::uint32_t(attachments.size());
    ci.pAttachments = attachments.data();
    ci.subpassCount = 1;
    ci.pSubpasses = &sub;
    VkRenderPass rp = VK_NULL_HANDLE;
    VkResult r = vkCreateRenderPass(d->device, &ci, nullptr, &rp);
    if (r != VK_SUCCESS) return vulkanFailure(fn, "vkCreateRenderPass", r);
    d->render_passes.emplace(std::move(key), rp);
    return rp;
}

GpuResult<VkDescriptorSetLayout> setLayoutFor(Device* d, std::uint32_t set, std::uint32_t count,
                                              std::string_view fn) {
    const std::uint64_t key = (std::uint64_t(set) << 32) | count;
    if (auto it = d->set_layouts.find(key); it != d->set_layouts.end()) return it->second;
    const bool uniforms = set == 1 || set == 3;
    std::vector<VkDescriptorSetLayoutBinding> bindings(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        bindings[i].binding = i;
        bindings[i].descriptorType =
            uniforms ? VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER : VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
        bindings[i].descriptorCount = 1;
        bindings[i].stageFlags = set < 2 ? VK_SHADER_STAGE_VERTEX_BIT : VK_SHADER_STAGE_FRAGMENT_BIT;
    }
    auto ci = vkInfo<VkDescriptorSetLayoutCreateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO);
    ci.bindingCount = count;
    ci.pBindings = bindings.data();
    VkDescriptorSetLayout layout = VK_NULL_HANDLE;
    VkResult r = vkCreateDescriptorSetLayout(d->device, &ci, nullptr, &layout);
    if (r != VK_SUCCESS) return vulkanFailure(fn, "vkCreateDescriptorSetLayout", r);
    d->set_layouts.emplace(key, layout);
    return layout;
}

namespace {

constexpr const char* create_pipeline = "SDL_CreateGPUGraphicsPipeline";

VkFormat vertexFormat(VertexElementFormat f) {
    switch (f) {
        case VertexElementFormat::int1: return VK_FORMAT_R32_SINT;
        case VertexElementFormat::uint1: return VK_FORMAT_R32_UINT;
        case VertexElementFormat::float1: return VK_FORMAT_R32_SFLOAT;
        case VertexElementFormat::float2: return VK_FORMAT_R32G32_SFLOAT;
        case VertexElementFormat::float3: return VK_FORMAT_R32G32B32_SFLOAT;
        case VertexElementFormat::float4: return VK_FORMAT_R32G32B32A32_SFLOAT;
        case VertexElementFormat::ubyte4_norm: return VK_FORMAT_R8G8B8A8_UNORM;
        case VertexElementFormat::ubyte4: return VK_FORMAT_R8G8B8A8_UINT;
        case VertexElementFormat::short2: return VK_FORMAT_R16G16_SINT;
        case VertexElementFormat::ushort2_norm: return VK_FORMAT_R16G16_UNORM;
        default: return VK_FORMAT_UNDEFINED;
    }
}

VkPrimitiveTopology topology(PrimitiveType t) {
    switch (t) {
        case PrimitiveType::triangle_strip: return VK_PRIMITIVE_TOPOLOGY_TRIANGLE_STRIP;
        case PrimitiveType::line_list: return VK_PRIMITIVE_TOPOLOGY_LINE_LIST;
        case PrimitiveType::line_strip: return VK_PRIMITIVE_TOPOLOGY_LINE_STRIP;
        case PrimitiveType::point_list: return VK_PRIMITIVE_TOPOLOGY_POINT_LIST;
        default: return VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
    }
}

VkBlendFactor blendFactor(BlendFactor f) {
    switch (f) {
        case BlendFactor::zero: return VK_BLEND_FACTOR_ZERO;
        case BlendFactor::src_color: return VK_BLEND_FACTOR_SRC_COLOR;
        case BlendFactor::one_minus_src_color: return VK_BLEND_FACTOR_ONE_MINUS_SRC_COLOR;
        case BlendFactor::dst_color: return VK_BLEND_FACTOR_DST_COLOR;
        case BlendFactor::one_minus_dst_color: return VK_BLEND_FACTOR_ONE_MINUS_DST_COLOR;
        case BlendFactor::src_alpha: return VK_BLEND_FACTOR_SRC_ALPHA;
        case BlendFactor::one_minus_src_alpha: return VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
        case BlendFactor::dst_alpha: return VK_BLEND_FACTOR_DST_ALPHA;
        case BlendFactor::one_minus_dst_alpha: return VK_BLEND_FACTOR_ONE_MINUS_DST_ALPHA;
        case BlendFactor::constant_color: return VK_BLEND_FACTOR_CONSTANT_COLOR;
        case BlendFactor::one_minus_constant_color: return VK_BLEND_FACTOR_ONE_MINUS_CONSTANT_COLOR;
        case BlendFactor::src_alpha_saturate: return VK_BLEND_FACTOR_SRC_ALPHA_SATURATE;
        default: return VK_BLEND_FACTOR_ONE;
    }
}

VkBlendOp blendOp(BlendOp op) {
    switch (op) {
        case BlendOp::subtract: return VK_BLEND_OP_SUBTRACT;
        case BlendOp::reverse_subtract: return VK_BLEND_OP_REVERSE_SUBTRACT;
        case BlendOp::min: return VK_BLEND_OP_MIN;
        case BlendOp::max: return VK_BLEND_OP_MAX;
        default: return VK_BLEND_OP_ADD;
    }
}

VkCompareOp depthCompare(CompareOp op) {
    switch (op) {
        case CompareOp::never: return VK_COMPARE_OP_NEVER;
        case CompareOp::less: return VK_COMPARE_OP_LESS;
        case CompareOp::equal: return VK_COMPARE_OP_EQUAL;
        case CompareOp::less_or_equal: return VK_COMPARE_OP_LESS_OR_EQUAL;
        case CompareOp::greater: return VK_COMPARE_OP_GREATER;
        case CompareOp::not_equal: return VK_COMPARE_OP_NOT_EQUAL;
        case CompareOp::greater_or_equal: return VK_COMPARE_OP_GREATER_OR_EQUAL;
        default: return VK_COMPARE_OP_ALWAYS;
    }
}

}  // namespace

GpuResult<GraphicsPipeline*> createGraphicsPipeline(Device* d, const GraphicsPipelineCreateInfo& info) {
    const char* fn = create_pipeline;
    if (auto refused = refusedCreation(d, fn)) return *refused;
    std::lock_guard<std::mutex> hold(d->lock);
    if (!info.vertex_shader || info.vertex_shader->stage != ShaderStage::vertex)
        return GpuFailure{fn, "the vertex shader is missing or of another stage"};
    if (!info.fragment_shader || info.fragment_shader->stage != ShaderStage::fragment)
        return GpuFailure{fn, "the fragment shader is missing or of another stage"};
    const GraphicsPipelineTargetInfo& targets = info.target_info;
    if (targets.color_target_descriptions.empty() && !targets.has_depth_stencil_target)
        return GpuFailure{fn, "the pipeline draws into no target"};

    auto p = std::make_unique<GraphicsPipeline>();
    p->set_counts = {info.vertex_shader->num_samplers, info.vertex_shader->num_uniform_buffers,
                     info.fragment_shader->num_samplers, info.fragment_shader->num_uniform_buffers};
    for (std::uint32_t s = 0; s < 4; ++s) {
        auto layout = setLayoutFor(d, s, p->set_counts[s], fn);
        if (!layout) return layout.failure();
        p->set_layouts[s] = *layout;
    }
    if (auto it = d->pipeline_layouts.find(p->set_counts); it != d->pipeline_layouts.end()) {
        p->layout = it->second;
    } else {
        auto li = vkInfo<VkPipelineLayoutCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO);
        li.setLayoutCount = 4;
        li.pSetLayouts = p->set_layouts.data();
        VkResult r = vkCreatePipelineLayout(d->device, &li, nullptr, &p->layout);
        if (r != VK_SUCCESS) return vulkanFailure(fn, "vkCreatePipelineLayout", r);
        d->pipeline_layouts.emplace(p->set_counts, p->layout);
    }

    RenderPassShape shape;
    const std::uint32_t samples = std::uint32_t(vkSamples(info.multisample_state.sample_count));
    for (const ColorTargetDescription& c : targets.color_target_descriptions) {
        if (formatInfo(c.format).vk == VK_FORMAT_UNDEFINED || formatInfo(c.format).depth)
            return GpuFailure{fn, "a colour target has no colour format"};
        shape.colors.push_back({c.format, samples, LoadOp::load, StoreOp::store, false});
    }
    if (targets.has_depth_stencil_target) {
        if (!formatInfo(targets.depth_stencil_format).depth)
            return GpuFailure{fn, "the depth target has no depth format"};
        shape.has_depth = true;
        shape.depth = {targets.depth_stencil_format, samples, LoadOp::load, StoreOp::store, false};
    }
    auto render_pass = renderPassFor(d, shape, fn);
    if (!render_pass) return render_pass.failure();

    std::vector<VkVertexInputBindingDescription> bindings;
    for (const VertexBufferDescription& b : info.vertex_input_state.vertex_buffer_descriptions)
        bindings.push_back({b.slot, b.pitch,
                            b.input_rate == VertexInputRate::instance ? VK_VERTEX_INPUT_RATE_INSTANCE
                                                                      : VK_VERTEX_INPUT_RATE_VERTEX});
    std::vector<VkVertexInputAttributeDescription> attributes;
    for (const VertexAttribute& a : info.vertex_input_state.vertex_attributes) {
        VkFormat f = vertexFormat(a.format);
        if (f == VK_FORMAT_UNDEFINED)
            return GpuFailure{fn, fmt::format("vertex attribute {} has no format", a.location)};
        attributes.push_back({a.location, a.buffer_slot, f, a.offset});
    }
    auto vi = vkInfo<VkPipelineVertexInputStateCreateInfo>(
        VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO);
    vi.vertexBindingDescriptionCount = std::uint32_t(bindings.size());
    vi.pVertexBindingDescriptions = bindings.data();
    vi.vertexAttributeDescriptionCount = std::uint32_t(attributes.size());
    vi.pVertexAttributeDescriptions = attributes.data();
    auto ia = vkInfo<VkPipelineInputAssemblyStateCreateInfo>(
        VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO);
    ia.topology = topology(info.primitive_type);
    auto vp =
        vkInfo<VkPipelineViewportStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO);
    vp.viewportCount = 1;
    vp.scissorCount = 1;
    const RasterizerState& rs = info.rasterizer_state;
    auto ra = vkInfo<VkPipelineRasterizationStateCreateInfo>(
        VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO);
    // Without the device's depth clamp, depth is clipped: the nearest behaviour on offer.
    ra.depthClampEnable = !rs.enable_depth_clip && d->enabled.depthClamp;
    ra.polygonMode = rs.fill_mode == FillMode::line && d->enabled.fillModeNonSolid ? VK_POLYGON_MODE_LINE
                                                                                   : VK_POLYGON_MODE_FILL;
    ra.cullMode = rs.cull_mode == CullMode::front  ? VK_CULL_MODE_FRONT_BIT
                  : rs.cull_mode == CullMode::back ? VK_CULL_MODE_BACK_BIT
                                                   : VK_CULL_MODE_NONE;
    ra.frontFace =
        rs.front_face == FrontFace::clockwise ? VK_FRONT_FACE_CLOCKWISE : VK_FRONT_FACE_COUNTER_CLOCKWISE;
    ra.depthBiasEnable = rs.enable_depth_bias;
    ra.depthBiasConstantFactor = rs.depth_bias_constant_factor;
    ra.depthBiasClamp = rs.depth_bias_clamp;
    ra.depthBiasSlopeFactor = rs.depth_bias_slope_factor;
    ra.lineWidth = 1.0f;
    auto ms = vkInfo<VkPipelineMultisampleStateCreateInfo>(
        VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO);
    ms.rasterizationSamples = VkSampleCountFlagBits(samples);
    auto ds = vkInfo<VkPipelineDepthStencilStateCreateInfo>(
        VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO);
    ds.depthTestEnable = info.depth_stencil_state.enable_depth_test;
    ds.depthWriteEnable = info.depth_stencil_state.enable_depth_write;
    ds.depthCompareOp = depthCompare(info.depth_stencil_state.compare_op);
    std::vector<VkPipelineColorBlendAttachmentState> blends;
    for (const ColorTargetDescription& c : targets.color_target_descriptions) {
        const ColorTargetBlendState& b = c.blend_state;
        VkPipelineColorBlendAttachmentState a{};
        a.blendEnable = b.enable_blend;
        a.srcColorBlendFactor = blendFactor(b.src_color_blendfactor);
        a.dstColorBlendFactor = blendFactor(b.dst_color_blendfactor);
        a.colorBlendOp = blendOp(b.color_blend_op);
        a.srcAlphaBlendFactor = blendFactor(b.src_alpha_blendfactor);
        a.dstAlphaBlendFactor = blendFactor(b.dst_alpha_blendfactor);
        a.alphaBlendOp = blendOp(b.alpha_blend_op);
        a.colorWriteMask = b.color_write_mask & 0xF;
        blends.push_back(a);
    }
    auto cb =
        vkInfo<VkPipelineColorBlendStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO);
    cb.attachmentCount = std::uint32_t(blends.size());
    cb.pAttachments = blends.data();
    const VkDynamicState dynamic[] = {VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR,
                                      VK_DYNAMIC_STATE_BLEND_CONSTANTS, VK_DYNAMIC_STATE_STENCIL_REFERENCE};
    auto dy = vkInfo<VkPipelineDynamicStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO);
    dy.dynamicStateCount = 4;
    dy.pDynamicStates = dynamic;
    VkPipelineShaderStageCreateInfo stages[2] = {
        vkInfo<VkPipelineShaderStageCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO),
        vkInfo<VkPipelineShaderStageCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO)};
    stages[0].stage = VK_SHADER_STAGE_VERTEX_BIT;
    stages[0].module = info.vertex_shader->module;
    stages[0].pName = info.vertex_shader->entrypoint.c_str();
    stages[1].stage = VK_SHADER_STAGE_FRAGMENT_BIT;
    stages[1].module = info.fragment_shader->module;
    stages[1].pName = info.fragment_shader->entrypoint.c_str();
    auto ci = vkInfo<VkGraphicsPipelineCreateInfo>(VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO);
    ci.stageCount = 2;
    ci.pStages = stages;
    ci.pVertexInputState = &vi;
    ci.pInputAssemblyState = &ia;
    ci.pViewportState = &vp;
    ci.pRasterizationState = &ra;
    ci.pMultisampleState = &ms;
    ci.pDepthStencilState = &ds;
    ci.pColorBlendState = &cb;
    ci.pDynamicState = &dy;
    ci.layout = p->layout;
    ci.renderPass = *render_pass;
    VkResult r = vkCreateGraphicsPipelines(d->device, VK_NULL_HANDLE, 1, &ci, nullptr, &p->pipeline);
    if (r != VK_SUCCESS) return vulkanFailure(fn, "vkCreateGraphicsPipelines", r);
    ++d->live_objects;
    return p.release();
}

void releaseGraphicsPipeline(Device* d, GraphicsPipeline* p) {
    if (!p) return;
    --d->live_objects;
    std::lock_guard<std::mutex> hold(d->lock);
    retire(d, [d, p] {
        vkDestroyPipeline(d->device, p->pipeline, nullptr);
        delete p;
    });
}

}  // namespace platform::gpu
