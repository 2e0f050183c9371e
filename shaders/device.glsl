#version 450
// The device shader: what Direct3D 7's fixed function did with transformed vertices, plus
// lighting of each pixel with the sun's shadows, the texture's maps, magnification filters and
// the effects. The vertex stage is built with VERTEX defined, the fragment stage with FRAGMENT.

#ifdef VERTEX
layout(location = 0) in vec4 position;
layout(location = 1) in vec4 diffuse;
layout(location = 2) in vec2 coordinates;
layout(location = 3) in int layer;
layout(location = 4) in vec3 view;
layout(location = 5) in vec3 normal;
layout(location = 6) in uint lightMask;
layout(location = 7) in uint shading;

layout(location = 0) out vec4 color;
layout(location = 1) out vec2 uv;
layout(location = 2) flat out int image;
layout(location = 3) out vec3 place;
layout(location = 4) out vec3 facing;
layout(location = 5) flat out uint mask;
layout(location = 6) flat out uint shade;

layout(set = 1, binding = 0, std140) uniform Target {
    vec2 size;
};

void main() {
    // Stars carry no reciprocal w.
    float w = position.w > 0.0 ? 1.0 / position.w : 1.0;
    // Direct3D 7 puts pixel centres on whole numbers, the GPU half a pixel on.
    float x = (position.x + 0.5) / size.x * 2.0 - 1.0;
    float y = 1.0 - (position.y + 0.5) / size.y * 2.0;
    gl_Position = vec4(x * w, y * w, position.z * w, w);
    gl_PointSize = 1.0;
    color = diffuse.bgra;  // the bytes lie blue, green, red, alpha
    uv = coordinates;
    image = layer;
    place = view;
    facing = normal;
    mask = lightMask;
    shade = shading;
}
#endif

#ifdef FRAGMENT
#include "color.glsl"

layout(location = 0) in vec4 color;
layout(location = 1) in vec2 uv;
layout(location = 2) flat in int image;
layout(location = 3) in vec3 place;
layout(location = 4) in vec3 facing;
layout(location = 5) flat in uint mask;
layout(location = 6) flat in uint shade;

layout(location = 0) out vec4 result;

layout(set = 2, binding = 0) uniform sampler2DArray images;
layout(set = 2, binding = 1) uniform sampler2DArrayShadow shadowMaps;
layout(set = 2, binding = 2) uniform sampler2DArray normalMaps;
layout(set = 2, binding = 3) uniform sampler2DArray materialMaps;
layout(set = 2, binding = 4) uniform samplerCube reflections;
layout(set = 2, binding = 5) uniform sampler2DArray emissiveMaps;
layout(set = 2, binding = 6) uniform sampler2D behind;

layout(set = 3, binding = 0, std140) uniform Frame {
    vec4 settings;
    vec4 reflection;
} frame;

struct Light {
    vec4 color;
    vec4 vector;
    uint mask;
    uint kind;
    uint shadowed;
    uint inclusive;
};

layout(set = 3, binding = 1, std140) uniform Lighting {
    uvec4 count;
    Light lights[64];
} frameLights;  // not "lighting": that is the name of a mod's lighting function

struct Box {
    vec4 rows[3];
    float far;
    float texel;
    float depth;
    float step;
};

layout(set = 3, binding = 2, std140) uniform Shadows {
    Box boxes[5];
    uint enabled;
    uint across;
    uint cockpit;
    uint unused;
} shadows;

layout(set = 3, binding = 3, std140) uniform Custom {
    vec4 surface;
    vec4 lighting;
    vec4 time;
    vec4 object[3];
    vec4 bloom;
} custom;

const uint shadeReceives = 0xFFu;
const uint shadeMagnify = 0x300u;
const uint shadeSoftTerminator = 0x400u;
const uint shadeNormalMap = 0x800u;
const uint shadeMaterialMap = 0x1000u;
const uint shadeTwoChannelNormals = 0x2000u;
const uint shadeHologram = 0x4000u;
const uint shadeEmissiveMap = 0x8000u;
const uint shadeSeeThrough = 0x10000u;
const uint shadeHeldBloom = 0x60000u;
const uint shadePremultiplies = 0x80000u;
const uint shadeAddsLinearly = 0x100000u;

const float pi = 3.14159265358979323846;
const float dielectricReflectance = 0.04;
const float leastRoughness = 0.045;
const float normalOffset = 1.5;
const float terminatorWrap = 0.25;
const int cockpitMap = 4;

bool linearLight() { return frame.settings.w > 0.5; }
bool shaded(uint bit) { return (shade & bit) != 0u; }

struct Lit {
    vec3 normal;
    vec3 toEye;
    float ambient;
    bool material;
    float occlusion;
    float roughness;
    float metallic;
    vec3 reflectance;
};

// State a mod's surface function leaves for the later steps.
int sunIndex = -1;
bool sunChanged = false;
vec3 sunShare = vec3(0.0);
vec3 sunlightLeft = vec3(0.0);
vec3 scatteredLight = vec3(0.0);
float modBloom = 1.0;

vec3 objectPoint(vec3 p) {
    vec4 q = vec4(p, 1.0);
    return vec3(dot(custom.object[0], q), dot(custom.object[1], q), dot(custom.object[2], q));
}

vec3 objectDirection(vec3 d) {
    vec3 turned = vec3(dot(custom.object[0].xyz, d), dot(custom.object[1].xyz, d), dot(custom.object[2].xyz, d));
    float length2 = dot(turned, turned);
    return length2 < 1e-24 ? vec3(0.0) : turned * inversesqrt(length2);
}

// --- texture magnification

// Level 0, bilinearly: zero gradients also keep an anisotropic sampler from taking more taps.
vec4 tap(vec2 at) {
    return textureGrad(images, vec3(at, float(image)), vec2(0.0), vec2(0.0));
}

vec4 catmullRom(vec2 size) {
    vec2 position = uv * size;
    vec2 centre = floor(position - 0.5) + 0.5;
    vec2 f = position - centre;
    vec2 w0 = f * (-0.5 + f * (1.0 - 0.5 * f));
    vec2 w1 = 1.0 + f * f * (-2.5 + 1.5 * f);
    vec2 w2 = f * (0.5 + f * (2.0 - 1.5 * f));
    vec2 w3 = f * f * (-0.5 + 0.5 * f);
    vec2 w12 = w1 + w2;
    vec2 p0 = (centre - 1.0) / size;
    vec2 p12 = (centre + w2 / w12) / size;
    vec2 p3 = (centre + 2.0) / size;
    vec4 sum = tap(vec2(p0.x, p0.y)) * w0.x * w0.y + tap(vec2(p12.x, p0.y)) * w12.x * w0.y +
               tap(vec2(p3.x, p0.y)) * w3.x * w0.y + tap(vec2(p0.x, p12.y)) * w0.x * w12.y +
               tap(vec2(p12.x, p12.y)) * w12.x * w12.y + tap(vec2(p3.x, p12.y)) * w3.x * w12.y +
               tap(vec2(p0.x, p3.y)) * w0.x * w3.y + tap(vec2(p12.x, p3.y)) * w12.x * w3.y +
               tap(vec2(p3.x, p3.y)) * w3.x * w3.y;
    return clamp(sum, 0.0, 1.0);
}

vec4 bSpline(vec2 size) {
    vec2 position = uv * size - 0.5;
    vec2 base = floor(position);
    vec2 f = position - base;
    vec2 f2 = f * f;
    vec2 f3 = f2 * f;
    vec2 w0 = (1.0 - 3.0 * f + 3.0 * f2 - f3) / 6.0;
    vec2 w1 = (4.0 - 6.0 * f2 + 3.0 * f3) / 6.0;
    vec2 w2 = (1.0 + 3.0 * f + 3.0 * f2 - 3.0 * f3) / 6.0;
    vec2 w3 = f3 / 6.0;
    vec2 g0 = w0 + w1;
    vec2 g1 = w2 + w3;
    vec2 p0 = (base - 0.5 + w1 / g0) / size;
    vec2 p1 = (base + 1.5 + w3 / g1) / size;
    return tap(vec2(p0.x, p0.y)) * g0.x * g0.y + tap(vec2(p1.x, p0.y)) * g1.x * g0.y +
           tap(vec2(p0.x, p1.y)) * g0.x * g1.y + tap(vec2(p1.x, p1.y)) * g1.x * g1.y;
}

// FSR 1's edge-adaptive upscale (EASU) on level 0.
vec3 easuTexel(ivec2 at, ivec2 size) {
    return texelFetch(images, ivec3(clamp(at, ivec2(0), size - 1), image), 0).rgb;
}

float easuLuma(vec3 c) { return c.b * 0.5 + c.r * 0.5 + c.g; }

void easuSet(inout vec2 dir, inout float len, float w, float lA, float lB, float lC, float lD, float lE) {
    float dc = lD - lC;
    float cb = lC - lB;
    float lenX = max(abs(dc), abs(cb));
    lenX = lenX > 0.0 ? 1.0 / lenX : 0.0;
    float dirX = lD - lB;
    dir.x += dirX * w;
    lenX = clamp(abs(dirX) * lenX, 0.0, 1.0);
    len += lenX * lenX * w;
    float ec = lE - lC;
    float ca = lC - lA;
    float lenY = max(abs(ec), abs(ca));
    lenY = lenY > 0.0 ? 1.0 / lenY : 0.0;
    float dirY = lE - lA;
    dir.y += dirY * w;
    lenY = clamp(abs(dirY) * lenY, 0.0, 1.0);
    len += lenY * lenY * w;
}

void easuTap(inout vec3 sum, inout float weight, vec2 offset, vec2 dir, vec2 len2, float lob, float clp, vec3 c) {
    vec2 v = vec2(offset.x * dir.x + offset.y * dir.y, offset.x * -dir.y + offset.y * dir.x) * len2;
    float d2 = min(dot(v, v), clp);
    float wB = 2.0 / 5.0 * d2 - 1.0;
    float wA = lob * d2 - 1.0;
    wB *= wB;
    wA *= wA;
    wB = 25.0 / 16.0 * wB - (25.0 / 16.0 - 1.0);
    float w = wB * wA;
    sum += c * w;
    weight += w;
}

vec4 easu(vec2 size) {
    ivec2 isize = ivec2(size);
    vec2 pp = uv * size - 0.5;
    vec2 fp = floor(pp);
    pp -= fp;
    ivec2 o = ivec2(fp);
    vec3 b = easuTexel(o + ivec2(0, -1), isize), c = easuTexel(o + ivec2(1, -1), isize);
    vec3 e = easuTexel(o + ivec2(-1, 0), isize), f = easuTexel(o, isize);
    vec3 g = easuTexel(o + ivec2(1, 0), isize), h = easuTexel(o + ivec2(2, 0), isize);
    vec3 i = easuTexel(o + ivec2(-1, 1), isize), j = easuTexel(o + ivec2(0, 1), isize);
    vec3 k = easuTexel(o + ivec2(1, 1), isize), l = easuTexel(o + ivec2(2, 1), isize);
    vec3 n = easuTexel(o + ivec2(0, 2), isize), oo = easuTexel(o + ivec2(1, 2), isize);
    float bL = easuLuma(b), cL = easuLuma(c), eL = easuLuma(e), fL = easuLuma(f), gL = easuLuma(g);
    float hL = easuLuma(h), iL = easuLuma(i), jL = easuLuma(j), kL = easuLuma(k), lL = easuLuma(l);
    float nL = easuLuma(n), oL = easuLuma(oo);
    vec2 dir = vec2(0.0);
    float len = 0.0;
    easuSet(dir, len, (1.0 - pp.x) * (1.0 - pp.y), bL, eL, fL, gL, jL);
    easuSet(dir, len, pp.x * (1.0 - pp.y), cL, fL, gL, hL, kL);
    easuSet(dir, len, (1.0 - pp.x) * pp.y, fL, iL, jL, kL, nL);
    easuSet(dir, len, pp.x * pp.y, gL, jL, kL, lL, oL);
    vec2 dir2 = dir * dir;
    float dirR = dir2.x + dir2.y;
    bool zero = dirR < 1.0 / 32768.0;
    dirR = zero ? 1.0 : inversesqrt(dirR);
    dir.x = zero ? 1.0 : dir.x;
    dir *= dirR;
    len = len * 0.5;
    len *= len;
    float stretch = dot(dir, dir) / max(abs(dir.x), abs(dir.y));
    vec2 len2 = vec2(1.0 + (stretch - 1.0) * len, 1.0 - 0.5 * len);
    float lob = 0.5 + ((1.0 / 4.0 - 0.04) - 0.5) * len;
    float clp = 1.0 / lob;
    vec3 least = min(min(f, g), min(j, k));
    vec3 most = max(max(f, g), max(j, k));
    vec3 sum = vec3(0.0);
    float weight = 0.0;
    easuTap(sum, weight, vec2(0.0, -1.0) - pp, dir, len2, lob, clp, b);
    easuTap(sum, weight, vec2(1.0, -1.0) - pp, dir, len2, lob, clp, c);
    easuTap(sum, weight, vec2(-1.0, 1.0) - pp, dir, len2, lob, clp, i);
    easuTap(sum, weight, vec2(0.0, 1.0) - pp, dir, len2, lob, clp, j);
    easuTap(sum, weight, vec2(0.0, 0.0) - pp, dir, len2, lob, clp, f);
    easuTap(sum, weight, vec2(-1.0, 0.0) - pp, dir, len2, lob, clp, e);
    easuTap(sum, weight, vec2(1.0, 1.0) - pp, dir, len2, lob, clp, k);
    easuTap(sum, weight, vec2(2.0, 1.0) - pp, dir, len2, lob, clp, l);
    easuTap(sum, weight, vec2(2.0, 0.0) - pp, dir, len2, lob, clp, h);
    easuTap(sum, weight, vec2(1.0, 0.0) - pp, dir, len2, lob, clp, g);
    easuTap(sum, weight, vec2(1.0, 2.0) - pp, dir, len2, lob, clp, oo);
    easuTap(sum, weight, vec2(0.0, 2.0) - pp, dir, len2, lob, clp, n);
    vec3 rgb = min(most, max(least, sum / weight));
    return vec4(rgb, tap(uv).a);
}

// A bitmap font's pixels are opaque squares: the step between two is eased over one pixel of
// the frame rather than one texel.
vec4 glyph(vec2 size, float texels) {
    vec2 position = uv * size - 0.5;
    vec2 cell = floor(position);
    vec2 f = clamp((position - cell - 0.5) / texels + 0.5, 0.0, 1.0);
    vec2 mixed[4];
    for (int n = 0; n < 4; ++n) {
        ivec2 at = ivec2(cell) + ivec2(n & 1, n >> 1);
        if (any(lessThan(at, ivec2(0))) || any(greaterThanEqual(at, ivec2(size)))) {
            mixed[n] = vec2(0.0);
            continue;
        }
        vec4 texel = texelFetch(images, ivec3(at, image), 0);
        float grey = linearLight() ? encoded(texel.rgb).r : texel.r;
        mixed[n] = vec2(grey, texel.a);
    }
    vec2 m = mix(mix(mixed[0], mixed[1], f.x), mix(mixed[2], mixed[3], f.x), f.y);
    float grey = m.y > 0.0 ? m.x / m.y : 0.0;
    vec3 rgb = vec3(grey);
    if (linearLight()) rgb = decoded(rgb);
    return vec4(rgb, m.y);
}

vec4 sampled(vec2 size, float texels) {
    if (frame.settings.y > 0.5 && texels < 1.0) {
        uint magnify = (shade & shadeMagnify) >> 8;
        if (magnify == 3u) return glyph(size, texels);
        if (magnify == 2u) return easu(size);
        if (magnify == 1u) return bSpline(size);
        return catmullRom(size);
    }
    return texture(images, vec3(uv, float(image)));
}

// --- lighting of each pixel

// The texture's frame on the surface, from the screen-space derivatives: the meshes carry no
// tangents.
mat3 textureFrame(vec3 dp1, vec3 dp2, vec2 duv1, vec2 duv2) {
    vec3 n = dot(facing, facing) < 1e-12 ? vec3(0.0, 0.0, 1.0) : normalize(facing);
    float determinant = duv1.x * duv2.y - duv2.x * duv1.y;
    if (abs(determinant) < 1e-12) return mat3(vec3(0.0), vec3(0.0), n);
    vec3 t = (dp1 * duv2.y - dp2 * duv1.y) / determinant;
    vec3 b = (dp2 * duv1.x - dp1 * duv2.x) / determinant;
    t -= n * dot(t, n);
    b -= n * dot(b, n);
    if (dot(t, t) < 1e-20 || dot(b, b) < 1e-20) return mat3(vec3(0.0), vec3(0.0), n);
    return mat3(normalize(t), normalize(b), n);
}

float widenedRoughness(float roughness, float mean) {
    float variance = (1.0 - mean) / max(mean, 1e-4);
    float a = roughness * roughness;
    return sqrt(sqrt(min(a * a + 2.0 * variance, 1.0)));
}

Lit litOf(vec4 texel, mat3 tbn) {
    Lit s;
    float facingLength = length(facing);
    s.normal = facingLength < 1e-6 ? vec3(0.0) : facing / facingLength;
    s.toEye = dot(place, place) > 0.0 ? normalize(-place) : vec3(0.0, 0.0, -1.0);
    s.ambient = 1.0;
    s.material = false;
    s.occlusion = 1.0;
    s.roughness = 1.0;
    s.metallic = 0.0;
    s.reflectance = vec3(dielectricReflectance);
    if (image < 0 || facingLength < 1e-6) return s;
    float mean = 1.0;
    if (shaded(shadeNormalMap) && tbn[0] != vec3(0.0)) {
        vec4 read = texture(normalMaps, vec3(uv, float(image)));
        vec3 bent = read.rgb * 2.0 - 1.0;
        mean = read.a;
        if (shaded(shadeTwoChannelNormals)) {
            bent.z = sqrt(max(1.0 - bent.x * bent.x - bent.y * bent.y, 0.0));
            mean = shaded(shadeMaterialMap) ? texture(materialMaps, vec3(uv, float(image))).a : 1.0;
        }
        bent.y = -bent.y;  // the maps point y toward the texture's top, where v grows down
        s.normal = normalize(tbn * bent);
        s.ambient = max(dot(s.normal, tbn[2]), 0.0);
    }
    if (shaded(shadeMaterialMap)) {
        vec3 orm = texture(materialMaps, vec3(uv, float(image))).rgb;
        s.material = true;
        s.occlusion = orm.r;
        s.ambient *= orm.r;
        s.roughness = widenedRoughness(max(orm.g, leastRoughness), mean);
        s.metallic = orm.b;
        vec3 base = linearLight() ? texel.rgb : decoded(texel.rgb);
        s.reflectance = mix(vec3(dielectricReflectance), base, s.metallic);
    }
    return s;
}

vec3 highlight(Lit s, vec3 l) {
    float nl = dot(s.normal, l);
    if (nl <= 0.0) return vec3(0.0);
    vec3 h = normalize(l + s.toEye);
    float nv = max(dot(s.normal, s.toEye), 1e-4);
    float nh = max(dot(s.normal, h), 0.0);
    float vh = max(dot(s.toEye, h), 0.0);
    float a = s.roughness * s.roughness;
    float a2 = a * a;
    float d = nh * nh * (a2 - 1.0) + 1.0;
    float microfacets = a2 / (pi * d * d);
    float k = (s.roughness + 1.0) * (s.roughness + 1.0) / 8.0;
    float shadowing = nl / (nl * (1.0 - k) + k) * nv / (nv * (1.0 - k) + k);
    vec3 fresnel = s.reflectance + (1.0 - s.reflectance) * pow(1.0 - vh, 5.0);
    return pi * microfacets * shadowing * fresnel / (4.0 * nv);
}

bool reaches(Light light) {
    return ((light.mask & mask) != 0u) == (light.inclusive != 0u);
}

#ifdef MOD_LIGHTING
float lighting(float cosine, vec4 parameters);
#endif

float directionalShare(Light light, vec3 normal) {
    float strength = length(light.vector.xyz);
    if (strength <= 0.0) return 0.0;
    float share = dot(normal, light.vector.xyz) / strength;
    if (shaded(shadeSoftTerminator) && light.shadowed != 0u) share = (share + terminatorWrap) / (1.0 + terminatorWrap);
    if (share <= 0.0) return 0.0;
#ifdef MOD_LIGHTING
    share = lighting(min(share, 1.0), custom.lighting);
#endif
    return share;
}

int findSun(vec3 normal) {
    if (mask == 0xFFFFFFFFu || dot(normal, normal) < 0.5) return -1;
    for (uint n = 0u; n < min(frameLights.count.x, 64u); ++n) {
        Light light = frameLights.lights[n];
        if (reaches(light) && light.kind == 0u && light.shadowed != 0u) return int(n);
    }
    return -1;
}

float lookup(int m, vec3 normal) {
    Box box = shadows.boxes[m];
    vec4 p = vec4(place + normal * box.texel * normalOffset, 1.0);
    vec3 at = vec3(dot(box.rows[0], p), dot(box.rows[1], p), dot(box.rows[2], p));
    if (abs(at.x) > 1.0 || abs(at.y) > 1.0) return 1.0;
    vec2 centre = vec2(at.x, -at.y) * 0.5 + 0.5;
    int n = int(max(shadows.across, 1u));
    float sum = 0.0;
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            vec2 offset = (vec2(x, y) - float(n - 1) / 2.0) * box.step;
            sum += texture(shadowMaps, vec4(centre + offset, float(m), at.z));
        }
    }
    return 1.0 - box.depth * (1.0 - sum / float(n * n));
}

float sunlit(vec3 normal) {
    if ((shade & shadeReceives) == 2u) return shadows.cockpit != 0u ? lookup(cockpitMap, normal) : 1.0;
    for (int i = 0; i < 4; ++i) {
        float far = shadows.boxes[i].far;
        if (far >= place.z) {
            float seen = lookup(i, normal);
            if (i == 3) seen = mix(seen, 1.0, smoothstep(0.8 * far, far, place.z));
            return seen;
        }
    }
    return 1.0;
}

vec3 surroundings(Lit s) {
    if (frame.reflection.x <= 0.0) return vec3(0.0);
    vec3 r = reflect(-s.toEye, s.normal);
    float nv = max(dot(s.normal, s.toEye), 1e-4);
    vec3 seen = textureLod(reflections, vec3(r.x, -r.y, r.z), s.roughness * (frame.reflection.x - 1.0)).rgb;
    const vec4 c0 = vec4(-1.0, -0.0275, -0.572, 0.022);
    const vec4 c1 = vec4(1.0, 0.0425, 1.04, -0.04);
    vec4 q = s.roughness * c0 + c1;
    float a004 = min(q.x * q.x, exp2(-9.28 * nv)) * q.x + q.y;
    vec2 ab = vec2(-1.04, 1.04) * a004 + q.zw;
    vec3 share = s.reflectance * ab.x + ab.y;
    return decoded(seen) * share * s.occlusion;
}

// Adds the frame's lights to `added` and, on a material, their highlights to `highlights`.
void addLights(Lit s, inout vec3 added, inout vec3 highlights) {
    if (mask == 0xFFFFFFFFu || dot(s.normal, s.normal) < 0.5) return;
    bool isShaded = (shade & shadeReceives) != 0u && shadows.enabled != 0u;
    float sunReach = -1.0;
    for (uint n = 0u; n < min(frameLights.count.x, 64u); ++n) {
        Light light = frameLights.lights[n];
        if (!reaches(light)) continue;
        if (light.kind == 0u) {
            float strength = length(light.vector.xyz);
            vec3 shares = vec3(directionalShare(light, s.normal));
            bool modSun = sunChanged && int(n) == sunIndex;
            if (modSun) shares = sunlightLeft;
            if (all(lessThanEqual(shares, vec3(0.0)))) continue;
            vec3 amount = shares * strength;
            // A fill light's strength was chosen for the game's own falloff, in encoded values.
            if (linearLight() && light.shadowed == 0u) amount = decoded(amount);
            float reaching = 1.0;
            if (light.shadowed != 0u && isShaded) {
                if (sunReach < 0.0) sunReach = sunlit(s.normal);
                reaching = sunReach;
            }
            added += amount * reaching * light.color.rgb;
            if (s.material) {
                if (light.shadowed == 0u) {
                    if (frame.reflection.x <= 0.0) highlights += s.reflectance * amount * light.color.rgb;
                } else {
                    vec3 h = highlight(s, light.vector.xyz / strength) * strength;
                    if (modSun) h *= min(sunlightLeft / max(sunShare, vec3(1e-6)), vec3(1.0));
                    highlights += h * reaching * light.color.rgb;
                }
            }
        } else {
            vec3 d = light.vector.xyz - place;
            float reach = light.vector.w;
            float d2 = dot(d, d);
            if (d2 >= reach * reach || dot(d, s.normal) <= 0.0) continue;
            float r = sqrt(d2);
            float along = dot(d, s.normal);
#ifdef MOD_LIGHTING
            along = lighting(min(along / r, 1.0), custom.lighting) * r;
#endif
            added += (1.0 / r + r / (reach * reach) - 2.0 / reach) * along * light.color.rgb;
            if (s.material) {
                float falloff = (1.0 - r / reach) * (1.0 - r / reach);
                highlights += highlight(s, d / r) * falloff * light.color.rgb;
            }
        }
    }
}

vec3 composed(vec4 t, Lit s, vec3 added, vec3 highlights) {
    vec3 diffuse = t.rgb * (1.0 - s.metallic);
    if (linearLight())
        return min(encoded(diffuse * min(added, vec3(1.0)) + highlights) + encoded(t.rgb) * color.rgb * s.ambient,
                   vec3(1.0));
    if (!s.material) return t.rgb * min(color.rgb * s.ambient + added, vec3(1.0));
    return min(t.rgb * color.rgb * s.ambient + diffuse * added + highlights, vec3(1.0));
}

float hash(float n) {
    return fract(sin(n * 12.9898) * 43758.5453);
}

struct Surface {
    vec3 color;
    float alpha;
    vec3 normal;
    float roughness;
    float metallic;
    vec3 glow;
    vec3 sunlight;
    vec3 scattered;
    vec2 uv;
    vec3 position;
    vec3 toEye;
    vec2 frameSize;
    vec3 toSun;
    vec3 local;
    float bloom;
};

// mod_functions

#ifdef MOD_SURFACE
void modSurface(inout vec4 texel, inout Lit s, inout vec3 glow) {
    sunIndex = findSun(s.normal);
    vec3 toSun = vec3(0.0);
    vec3 sunLight = vec3(0.0);
    if (sunIndex >= 0) {
        Light sun = frameLights.lights[sunIndex];
        float strength = length(sun.vector.xyz);
        toSun = strength > 0.0 ? sun.vector.xyz / strength : vec3(0.0);
        sunLight = sun.color.rgb * strength;
        sunShare = vec3(directionalShare(sun, s.normal));
    }
    Surface m;
    m.color = linearLight() ? encoded(texel.rgb) : texel.rgb;
    m.alpha = texel.a;
    m.normal = s.normal;
    m.roughness = s.roughness;
    m.metallic = s.metallic;
    m.glow = glow;
    m.sunlight = sunShare;
    m.scattered = vec3(0.0);
    m.uv = uv;
    m.position = place;
    m.toEye = s.toEye;
    m.frameSize = vec2(frame.reflection.z, frame.reflection.y);
    m.toSun = toSun;
    m.local = objectPoint(place);
    m.bloom = custom.bloom.x;
    surface(m, custom.surface, custom.time.x);
    modBloom = clamp(m.bloom, 0.0, 1.0);
    scatteredLight = max(m.scattered, vec3(0.0)) * sunLight;
    sunChanged = any(notEqual(m.sunlight, sunShare));
    sunlightLeft = max(m.sunlight, vec3(0.0));
    texel = vec4(linearLight() ? decoded(m.color) : m.color, m.alpha);
    if (dot(s.normal, s.normal) > 0.0 && dot(m.normal, m.normal) > 1e-12) s.normal = normalize(m.normal);
    if (m.roughness != s.roughness || m.metallic != s.metallic) {
        s.material = true;
        s.roughness = clamp(m.roughness, leastRoughness, 1.0);
        s.metallic = clamp(m.metallic, 0.0, 1.0);
        s.reflectance = mix(vec3(dielectricReflectance), linearLight() ? texel.rgb : decoded(texel.rgb), s.metallic);
    }
    glow = m.glow;
}
#endif

void main() {
    // Derivatives first, where every pixel of the quad reaches them.
    vec3 dp1 = dFdx(place), dp2 = dFdy(place);
    vec2 duv1 = dFdx(uv), duv2 = dFdy(uv);
    vec2 size = vec2(textureSize(images, 0).xy);
    float texels = max(length(duv1 * size), length(duv2 * size));
    mat3 tbn = mat3(0.0);
    if (shaded(shadeNormalMap)) tbn = textureFrame(dp1, dp2, duv1, duv2);

    vec4 texel = image < 0 ? vec4(1.0) : sampled(size, texels);
    Lit s = litOf(texel, tbn);
    vec3 glow = vec3(0.0);
    if (shaded(shadeEmissiveMap) && image >= 0) {
        glow = texture(emissiveMaps, vec3(uv, float(image))).rgb;
        if (linearLight()) glow = encoded(glow);
    }
#ifdef MOD_SURFACE
    modSurface(texel, s, glow);
#endif
    vec3 added = vec3(0.0);
    vec3 highlights = vec3(0.0);
    addLights(s, added, highlights);
    if (s.material) highlights += surroundings(s);
    vec4 c = vec4(composed(texel, s, added, highlights), texel.a * color.a);
#ifdef MOD_SURFACE
    if (any(greaterThan(scatteredLight, vec3(0.0)))) c.rgb = encoded(decoded(c.rgb) + scatteredLight);
#endif
    c.rgb = min(c.rgb + glow, vec3(1.0));

    if (shaded(shadeHologram)) {
        float t = custom.time.x;
        float y = floor(gl_FragCoord.y) / max(frame.reflection.y, 1.0);
        float line = 0.5 + 0.5 * cos(6.2831853 * (y * 240.0 - t * 1.5));
        float slot = floor(t / 0.5);
        bool slipping = hash(slot) < 0.08 && t - slot * 0.5 < 0.12;
        float band = slipping ? 1.0 - smoothstep(0.0, 0.04, abs(y - hash(slot + 0.5))) : 0.0;
        c.rgb = min(c.rgb * (1.0 - 0.05 * (1.0 + band) * (1.0 - line)) * (1.0 + 0.3 * band), vec3(1.0));
        c.a = texel.a * 0.9 * (1.0 - 0.35 * band);
    }
    if (shaded(shadeSeeThrough)) c.a = texel.a;
    if (shaded(shadeAddsLinearly)) {
        vec3 back = texelFetch(behind, ivec2(gl_FragCoord.xy), 0).rgb;
        c = vec4(max(encodedPastWhite(decoded(back) + decoded(c.rgb) * c.a) - back, vec3(0.0)), 1.0);
    }
    if (frame.settings.x > 0.5)
        c.rgb = dithered(c.rgb, ivec2(gl_FragCoord.xy), vec3(31.0, 63.0, 31.0));
    else if (frame.settings.z > 0.5)
        c.rgb = dithered(c.rgb, ivec2(gl_FragCoord.xy), vec3(255.0));
    if ((shade & shadeHeldBloom) != 0u) {
        if (shaded(shadePremultiplies)) c.rgb *= c.a;
        c.a = (1.0 - modBloom) * luminance(c.rgb);
    }
    result = c;
}
#endif
