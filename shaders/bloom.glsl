#version 450
// The bloom and the screen pass: one triangle over the screen, four passes by settings.x.

#ifdef VERTEX
layout(location = 0) out vec2 uv;

void main() {
    vec2 corner = vec2((gl_VertexIndex << 1) & 2, gl_VertexIndex & 2);
    gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);
    uv = vec2(corner.x, 1.0 - corner.y);  // the frame's first row is its top
}
#endif

#ifdef FRAGMENT
#include "color.glsl"

layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 result;

layout(set = 2, binding = 0) uniform sampler2D source;
layout(set = 2, binding = 1) uniform sampler2D frame_image;

layout(set = 3, binding = 0, std140) uniform Frame {
    vec4 settings;
    vec4 finish;
};

const float weights[5] = float[5](0.227027, 0.1945946, 0.1216216, 0.054054, 0.016216);

void main() {
    int pass = int(settings.x + 0.5);
    if (pass == 0) {
        vec4 pixel = texture(source, uv);
        vec3 c = pixel.rgb;
        float light = luminance(c);
        // The share of the light the scene's alpha holds back must not bloom.
        if (finish.z > 0.5 && light > 0.0) c *= clamp(1.0 - pixel.a / light, 0.0, 1.0);
        if (finish.x > 0.5) c = shouldered(c);
        result = vec4(max(c - settings.w, vec3(0.0)), 1.0);
    } else if (pass == 1) {
        vec2 texel = settings.yz;
        vec3 sum = texture(source, uv).rgb * weights[0];
        for (int i = 1; i < 5; ++i) {
            sum += texture(source, uv + texel * float(i)).rgb * weights[i];
            sum += texture(source, uv - texel * float(i)).rgb * weights[i];
        }
        result = vec4(sum, 1.0);
    } else if (pass == 2) {
        vec3 c = texture(frame_image, uv).rgb + texture(source, uv).rgb * settings.w;
        if (finish.x > 0.5) c = shouldered(c);
        if (finish.y > 0.5) c = dithered(c, ivec2(gl_FragCoord.xy), vec3(255.0));
        result = vec4(c, 1.0);
    } else {
        vec3 c = texture(source, uv).rgb;
        result = vec4(settings.w > 0.0 ? pow(c, vec3(1.0 / settings.w)) : vec3(0.0), 1.0);
    }
}
#endif
