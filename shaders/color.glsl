// Colour functions shared by the device shader and the bloom.

float luminance(vec3 c) {
    return dot(c, vec3(0.2126, 0.7152, 0.0722));
}

vec3 decoded(vec3 c) {
    return mix(c / 12.92, pow((c + 0.055) / 1.055, vec3(2.4)), greaterThan(c, vec3(0.04045)));
}

// Keeps what lies above white: a frame kept in floats eases it later rather than clipping it.
vec3 encodedPastWhite(vec3 c) {
    c = max(c, vec3(0.0));
    return mix(c * 12.92, 1.055 * pow(c, vec3(1.0 / 2.4)) - 0.055, greaterThan(c, vec3(0.0031308)));
}

vec3 encoded(vec3 c) {
    return min(encodedPastWhite(c), vec3(1.0));
}

vec3 shouldered(vec3 c) {
    vec3 over = max(c - 0.8, vec3(0.0));
    return min(c, vec3(0.8)) + 0.2 * over / (over + 0.2);
}

const float ditherTable[16] = float[16](0.0, 8.0, 2.0, 10.0, 12.0, 4.0, 14.0, 6.0,
                                        3.0, 11.0, 1.0, 9.0, 15.0, 7.0, 13.0, 5.0);

vec3 dithered(vec3 c, ivec2 pixel, vec3 levels) {
    int at = (pixel.y & 3) * 4 + (pixel.x & 3);
    float threshold = (ditherTable[at] + 0.5) / 16.0;
    return floor(c * levels + threshold) / levels;
}
