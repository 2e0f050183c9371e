#version 450
// The shadow maps' depth pass: casters drawn from the sun's side, depth only.

#ifdef VERTEX
layout(location = 0) in vec3 position;
layout(location = 1) in float strength;
layout(location = 0) flat out float kept;

layout(set = 1, binding = 0, std140) uniform Cascade {
    vec4 rows[3];
};

void main() {
    vec4 p = vec4(position, 1.0);
    gl_Position = vec4(dot(rows[0], p), dot(rows[1], p), dot(rows[2], p), 1.0);
    kept = strength;
}
#endif

#ifdef FRAGMENT
layout(location = 0) flat in float kept;

const float keepTable[16] = float[16](0.0, 8.0, 2.0, 10.0, 12.0, 4.0, 14.0, 6.0,
                                      3.0, 11.0, 1.0, 9.0, 15.0, 7.0, 13.0, 5.0);

void main() {
    // A weaker caster drops texels by an ordered dither; the lookup's filter averages them.
    if (kept < 1.0) {
        ivec2 texel = ivec2(gl_FragCoord.xy);
        if (kept * 16.0 <= keepTable[(texel.y & 3) * 4 + (texel.x & 3)]) discard;
    }
}
#endif
