#include "formats/speech_codec.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "formats/scramble_key.h"
#include "formats/wave.h"

namespace formats {
namespace {

constexpr int order = 12;
constexpr int frame_size = 432;
constexpr int subframe_size = 108;
constexpr int history = 324;
constexpr float pitch_step = 0.06666667f;

constexpr float reflection_values[31] = {
    0.051587f, 0.103175f, 0.154762f, 0.206349f, 0.257937f, 0.309524f, 0.361111f, 0.412698f, 0.464286f, 0.515873f, 0.567460f,
    0.619048f, 0.670635f, 0.698611f, 0.724405f, 0.750198f, 0.775992f, 0.801786f, 0.827579f, 0.853373f, 0.879167f, 0.904960f,
    0.930754f, 0.951637f, 0.958085f, 0.964534f, 0.970982f, 0.977431f, 0.983879f, 0.990327f, 0.996776f};

struct ReflectionTable {
    float v[64] = {};
    constexpr ReflectionTable() {
        for (int j = 1; j <= 31; ++j) {
            v[32 + j] = reflection_values[j - 1];
            v[32 - j] = -reflection_values[j - 1];
        }
    }
};
constexpr ReflectionTable reflection_table;

using Gains = std::array<float, 64>;

Gains gainTable(unsigned base, unsigned ratio_code) {
    Gains g{};
    const float ratio = static_cast<float>(1.04 + 0.001 * ratio_code);
    g[0] = static_cast<float>(8 * (base + 1));
    for (int i = 1; i < 64; ++i) g[i] = g[i - 1] * ratio;
    return g;
}

// The decoder's state: coefficients in force, the synthesis filter's last outputs (newest
// first) and the excitation: 324 samples of history, then the frame being built.
struct SpeechState {
    float k[order] = {};
    float memory[order] = {};
    float x[history + frame_size] = {};
};

using Predictor = std::array<float, order>;

Predictor reflectionToPredictor(const float k[order]) {
    float a[order + 1] = {}, prev[order + 1];
    for (int m = 1; m <= order; ++m) {
        std::memcpy(prev, a, sizeof a);
        for (int i = 1; i < m; ++i) a[i] = prev[i] + k[m - 1] * prev[m - i];
        a[m] = k[m - 1];
    }
    Predictor p;
    for (int i = 0; i < order; ++i) p[i] = -a[i + 1];
    return p;
}

// The coefficients step a quarter of the way to the frame's own four times; frame positions
// 0-11, 12-23 and 24-35 use the first three steps, the rest the last.
void stepCoefficients(float k[order], const float increments[order], Predictor sets[4]) {
    for (int s = 0; s < 4; ++s) {
        for (int i = 0; i < order; ++i) k[i] += increments[i];
        sets[s] = reflectionToPredictor(k);
    }
}

int setAt(int position) { return position < 12 ? 0 : position < 24 ? 1 : position < 36 ? 2 : 3; }

float predict(const Predictor& p, const float* newest_first) {
    float sum = 0;
    for (int i = 0; i < order; ++i) sum += p[i] * newest_first[i];
    return sum;
}

void filterSpeechSegment(float* x, int count, const Predictor& p, float memory[order]) {
    for (int t = 0; t < count; ++t) {
        const float y = x[t] + predict(p, memory);
        std::memmove(memory + 1, memory, (order - 1) * sizeof(float));
        memory[0] = y;
        x[t] = y;
    }
}

// Filters the frame's excitation in place into `out` and keeps its last 324 samples as history.
void synthesizeSpeechFrame(SpeechState& s, const float increments[order], float out[frame_size]) {
    float saved[history];
    std::memcpy(saved, s.x + frame_size, sizeof saved);
    Predictor sets[4];
    stepCoefficients(s.k, increments, sets);
    float* frame = s.x + history;
    filterSpeechSegment(frame, 12, sets[0], s.memory);
    filterSpeechSegment(frame + 12, 12, sets[1], s.memory);
    filterSpeechSegment(frame + 24, 12, sets[2], s.memory);
    filterSpeechSegment(frame + 36, frame_size - 36, sets[3], s.memory);
    std::memcpy(out, frame, frame_size * sizeof(float));
    std::memcpy(s.x, saved, sizeof saved);
}

// The other half of a half-rate residual, from the decoded positions around it.
void interpolateHalfRate(float c[subframe_size], int phase) {
    auto at = [&](int t) { return t >= 0 && t < subframe_size ? c[t] : 0.0f; };
    for (int t = 1 - phase; t < subframe_size; t += 2) {
        c[t] = 0.59738594f * (at(t - 1) + at(t + 1)) - 0.11459156f * (at(t - 3) + at(t + 3)) + 0.01803268f * (at(t - 5) + at(t + 5));
    }
}

class BitReader {
public:
    explicit BitReader(core::ByteSpan data) : data_(data) {}
    std::uint32_t bit() {
        const std::uint64_t byte = bit_ / 8;
        const std::uint32_t b = byte < data_.size() ? (data_[byte] >> (bit_ % 8)) & 1u : 0u;
        ++bit_;
        return b;
    }
    std::uint32_t get(int count) {
        std::uint32_t v = 0;
        for (int i = 0; i < count; ++i) v |= bit() << i;
        return v;
    }
    // Whether a read went past the data's last bit.
    bool overran() const { return bit_ > std::uint64_t(data_.size()) * 8; }

private:
    core::ByteSpan data_;
    std::uint64_t bit_ = 0;
};

class BitWriter {
public:
    void put(std::uint64_t value, int count) {
        for (int i = 0; i < count; ++i) {
            if (bits_ % 8 == 0) bytes_.push_back(0);
            bytes_.back() |= static_cast<std::uint8_t>(((value >> i) & 1) << (bits_ % 8));
            ++bits_;
        }
    }
    void ones(int count) {
        for (int i = 0; i < count; ++i) put(1, 1);
    }
    core::Bytes take() { return std::move(bytes_); }

private:
    core::Bytes bytes_;
    std::uint64_t bits_ = 0;
};

// One subframe's residual values at first, first + step, ... below 108.
void decodeSpeechResidual(BitReader& in, bool variable, int first, int step, float c[subframe_size]) {
    int state = 0;
    for (int pos = first; pos < subframe_size;) {
        float value = 0;
        if (!variable) {
            if (in.bit()) value = in.bit() ? 2.0f : -2.0f;
            c[pos] = value;
            pos += step;
            continue;
        }
        if (!in.bit()) {
            if (in.bit()) value = state == 0 ? -1.0f : (in.bit() ? 1.0f : -1.0f);
            state = 0;
            c[pos] = value;
            pos += step;
            continue;
        }
        const int run_ones = state == 0 ? 8 : 7;
        int ones = 1;
        bool ended_by_zero = false;
        while (ones < run_ones) {
            if (!in.bit()) {
                ended_by_zero = true;
                break;
            }
            ++ones;
        }
        if (!ended_by_zero) {
            // A run of 7 to 70 zeros, cut at the subframe's end.
            const std::uint32_t zeros = 7 + in.get(6);
            for (std::uint32_t i = 0; i < zeros && pos < subframe_size; ++i, pos += step) c[pos] = 0;
            state = 0;
            continue;
        }
        const int escape_ones = run_ones - 1;
        std::uint64_t magnitude;
        if (ones == escape_ones) {
            magnitude = 7;
            while (in.bit()) ++magnitude;
            state = 1;
        } else if (state == 0 && ones == 1) {
            c[pos] = 1.0f;
            pos += step;
            continue;
        } else {
            magnitude = static_cast<std::uint64_t>(state == 0 ? ones : ones + 1);
            state = 1;
        }
        value = static_cast<float>(magnitude);
        c[pos] = in.bit() ? value : -value;
        pos += step;
    }
}

struct FrameHeader {
    bool half_rate = false;
    int variable_below = 0;
    Gains gains{};
};

// A lag above 216 in a frame's first subframe reaches before the history. Stored lines were made
// by a decoder that kept the gains, the coefficients in force and the filter memory (newest first)
// just before the history, so such a lag reads those, in that order; `from` is at least -39.
float beforeHistory(const FrameHeader& h, const SpeechState& s, int from) {
    const int at = 64 + 2 * order + from;
    if (at < 0) return 0.0f;
    if (at < 64) return h.gains[static_cast<std::size_t>(at)];
    if (at < 64 + order) return s.k[at - 64];
    return s.memory[at - 64 - order];
}

void decodeFrame(BitReader& in, const FrameHeader& h, SpeechState& s, float out[frame_size]) {
    float k[order];
    std::uint32_t first_code = 0;
    for (int i = 0; i < order; ++i) {
        const std::uint32_t code = in.get(i < 4 ? 6 : 5);
        if (i == 0) first_code = code;
        k[i] = reflection_table.v[i < 4 ? code : 16 + code];
    }
    const bool variable = static_cast<int>(first_code) < h.variable_below;
    for (int sf = 0; sf < 4; ++sf) {
        const int lag = static_cast<int>(in.get(8)) + subframe_size;
        const float pitch_gain = static_cast<float>(in.get(4)) * pitch_step;
        float gain = h.gains[in.get(6)];
        float c[subframe_size] = {};
        if (h.half_rate) {
            const int phase = static_cast<int>(in.get(1));
            const bool zero_fill = in.get(1) == 1;
            decodeSpeechResidual(in, variable, phase, 2, c);
            if (!zero_fill) {
                interpolateHalfRate(c, phase);
                gain *= 0.5f;
            }
        } else {
            decodeSpeechResidual(in, variable, 0, 1, c);
        }
        const int base = history + subframe_size * sf;
        for (int j = 0; j < subframe_size; ++j) {
            const int from = base + j - lag;
            const float past = from >= 0 ? s.x[from] : beforeHistory(h, s, from);
            s.x[base + j] = gain * c[j] + pitch_gain * past;
        }
    }
    float increments[order];
    for (int i = 0; i < order; ++i) increments[i] = (k[i] - s.k[i]) * 0.25f;
    synthesizeSpeechFrame(s, increments, out);
}

std::int16_t toSample(float v) {
    const float r = std::nearbyint(v);
    if (!(r > -32768.0f)) return -32768;
    if (r > 32767.0f) return 32767;
    return static_cast<std::int16_t>(r);
}

double roundAway(double v) { return std::round(v); }

}  // namespace

bool isSpeechFile(core::ByteSpan file) {
    if (file.size() < 12) return false;
    const std::string_view magic = core::asText(file.subspan(4, 4));
    return magic == "CB97" || magic == "CB00";
}

Result<SpeechHeader> readSpeechHeader(core::ByteSpan file) {
    if (!isSpeechFile(file)) return Error::NotASpeechFile;
    SpeechHeader header;
    header.rest_length = *core::readU32le(file, 0);
    std::copy_n(file.begin() + 4, 4, header.magic.begin());
    header.decoded_length = *core::readU32le(file, 8);
    return header;
}

void scrambleSpeechPayload(std::span<std::uint8_t> file) {
    if (file.size() < 21) return;
    const std::string_view text(reinterpret_cast<const char*>(file.data()), 3);
    if (text.substr(0, 2) == "CB" || text == "man") return;
    scramblePayload(file.subspan(12, file.size() - 20));
}

std::int16_t speechSampleValue(float value, SpeechPeaks peaks) {
    constexpr float knee = 26213.6f, room = 6553.4f;
    if (peaks == SpeechPeaks::soften && std::fabs(value) > knee) {
        const float bent = knee + room * std::tanh((std::fabs(value) - knee) / room);
        value = value < 0 ? -bent : bent;
    }
    return toSample(value);
}

namespace {

// The fewest bits a frame can take: its coefficients (64), and per subframe the lag, pitch and gain
// codes (18), the half-rate phase and fill (2), and residuals that are zero runs of at most 70
// positions (14 bits each: 54 positions take one run, 108 two). The three-symbol code is dearer.
constexpr std::uint64_t header_bits = 15;
constexpr std::uint64_t minimumFrameBits(bool half_rate) { return half_rate ? 64 + 4 * (18 + 2 + 14) : 64 + 4 * (18 + 28); }

}  // namespace

Result<std::vector<std::int16_t>> decodeSpeech(core::ByteSpan payload, std::uint32_t decoded_length,
                                               SpeechPeaks peaks) try {
    if (decoded_length > speech_max_decoded_bytes) return Error::TooLarge;
    const std::size_t count = decoded_length / 2;
    // The length is only a claim: checked against what the payload could hold before the samples
    // are sized, so a few bytes can't ask for a long line.
    const std::uint64_t frames = (std::uint64_t(count) + frame_size - 1) / frame_size;
    const bool half_rate = !payload.empty() && (payload[0] & 1) != 0;
    if (frames > 0 && header_bits + frames * minimumFrameBits(half_rate) > std::uint64_t(payload.size()) * 8)
        return Error::Truncated;
    std::vector<std::int16_t> samples(count);
    if (count == 0) return samples;  // no frame: nothing to read, the header included
    BitReader in(payload);
    FrameHeader h;
    h.half_rate = in.get(1) == 1;
    h.variable_below = 32 - static_cast<int>(in.get(4));
    const std::uint32_t base = in.get(4);
    h.gains = gainTable(base, in.get(6));
    SpeechState state;
    float out[frame_size];
    for (std::size_t done = 0; done < count;) {
        decodeFrame(in, h, state, out);
        const std::size_t take = std::min<std::size_t>(frame_size, count - done);
        for (std::size_t i = 0; i < take; ++i) samples[done + i] = speechSampleValue(out[i], peaks);
        done += take;
    }
    // A payload that ends before its frames do was cut short.
    if (in.overran()) return Error::Truncated;
    return samples;
} catch (const std::bad_alloc&) {
    return Error::OutOfMemory;
}

Result<std::vector<std::int16_t>> decodeSpeechFile(core::Bytes file) {
    OBR_TRY(SpeechHeader header, readSpeechHeader(file));
    scrambleSpeechPayload(file);
    return decodeSpeech(core::ByteSpan(file).subspan(12), header.decoded_length);
}

namespace {

// The encoder's filtering: from zero memory (responses) or from a given memory (ringing), with
// the coefficient set of each frame position.
struct SubframeFilter {
    const Predictor* sets;
    int start;  // frame position of the subframe's first sample

    void run(const float* in, float* out, const float* memory) const {
        float hist[order];
        if (memory) std::memcpy(hist, memory, sizeof hist);
        else std::fill(hist, hist + order, 0.0f);
        for (int j = 0; j < subframe_size; ++j) {
            const float y = (in ? in[j] : 0.0f) + predict(sets[setAt(start + j)], hist);
            std::memmove(hist + 1, hist, (order - 1) * sizeof(float));
            hist[0] = y;
            out[j] = y;
        }
    }
    void advance(const float* in, float memory[order]) const {
        for (int j = 0; j < subframe_size; ++j) {
            const float y = in[j] + predict(sets[setAt(start + j)], memory);
            std::memmove(memory + 1, memory, (order - 1) * sizeof(float));
            memory[0] = y;
        }
    }
};

int nearestCode(float value, int from, int to) {
    int best = from;
    float best_distance = std::numeric_limits<float>::infinity();
    for (int e = from; e < to; ++e) {
        const float d = std::fabs(value - reflection_table.v[e]);
        if (d < best_distance) {
            best_distance = d;
            best = e;
        }
    }
    return best;
}

void analyse(const float x[frame_size], float reflection[order]) {
    float xw[frame_size];
    for (int i = 0; i < frame_size; ++i) xw[i] = x[i] * (0.54f - 0.46f * std::cos(static_cast<float>(i) * 6.2831855f / 431.0f));
    double r[order + 1];
    for (int k = 0; k <= order; ++k) {
        double sum = 0;
        for (int i = 0; i + k < frame_size; ++i) sum += static_cast<double>(xw[i]) * xw[i + k];
        r[k] = sum;
    }
    r[0] = r[0] * 1.0001 + 0.001;
    double a[order + 1] = {}, prev[order + 1];
    double error = r[0];
    for (int m = 1; m <= order; ++m) {
        double acc = r[m];
        for (int j = 1; j < m; ++j) acc -= a[j] * r[m - j];
        const double k = std::clamp(acc / error, -0.999, 0.999);
        std::memcpy(prev, a, sizeof a);
        for (int j = 1; j < m; ++j) a[j] = prev[j] - k * prev[m - j];
        a[m] = k;
        error *= 1 - k * k;
        reflection[m - 1] = static_cast<float>(-k);
    }
}

void writeResidual(BitWriter& w, bool variable, const int values[], int count) {
    int state = 0;
    for (int i = 0; i < count;) {
        const int v = values[i];
        if (!variable) {
            if (v == 0) w.put(0, 1);
            else w.put(v > 0 ? 3 : 1, 2);  // 1 then the sign
            ++i;
            continue;
        }
        if (v == 0) {
            int run = 0;
            while (i + run < count && values[i + run] == 0) ++run;
            if (run >= 7) {
                const int taken = std::min(run, 70);
                w.ones(state == 0 ? 8 : 7);
                w.put(static_cast<std::uint64_t>(taken - 7), 6);
                i += taken;
                state = 0;
                continue;
            }
            w.put(0, 2);
            state = 0;
            ++i;
            continue;
        }
        const int m = std::abs(v);
        const std::uint64_t sign = v > 0 ? 1 : 0;
        if (m == 1) {
            if (state == 0) w.put(v < 0 ? 2 : 1, 2);  // 0,1 for -1; 1,0 for +1
            else {
                w.put(2, 2);
                w.put(sign, 1);
            }
            state = 0;
        } else if (m <= 6) {
            w.ones(state == 0 ? m : m - 1);
            w.put(0, 1);
            w.put(sign, 1);
            state = 1;
        } else {
            w.ones(state == 0 ? 7 : 6);
            w.put(0, 1);
            w.ones(m - 7);
            w.put(0, 1);
            w.put(sign, 1);
            state = 1;
        }
        ++i;
    }
}

}  // namespace

Result<core::Bytes> encodeSpeech(std::span<const std::int16_t> samples) try {
    if (samples.size() > speech_max_decoded_bytes / 2) return Error::TooLarge;
    constexpr unsigned threshold = 8, base = 7, ratio = 28;
    BitWriter w;
    w.put(1, 1);
    w.put(threshold, 4);
    w.put(base, 4);
    w.put(ratio, 6);
    const Gains gains = gainTable(base, ratio);
    const int variable_below = 32 - static_cast<int>(threshold);
    SpeechState dec;
    const std::size_t n = samples.size();
    float synthesized[frame_size];
    for (std::size_t f = 0; f * frame_size < n; ++f) {
        float x[frame_size];
        for (int i = 0; i < frame_size; ++i) {
            const std::size_t at = f * frame_size + static_cast<std::size_t>(i);
            x[i] = at < n ? static_cast<float>(samples[at]) : 0.0f;
        }
        float reflection[order];
        analyse(x, reflection);
        float k[order];
        int first_code = 0;
        for (int i = 0; i < order; ++i) {
            const int entry = i < 4 ? nearestCode(reflection[i], 0, 64) : nearestCode(reflection[i], 16, 48);
            const int code = i < 4 ? entry : entry - 16;
            if (i == 0) first_code = code;
            w.put(static_cast<std::uint64_t>(code), i < 4 ? 6 : 5);
            k[i] = reflection_table.v[entry];
        }
        const bool variable = first_code < variable_below;
        float increments[order], stepped[order];
        for (int i = 0; i < order; ++i) increments[i] = (k[i] - dec.k[i]) * 0.25f;
        std::memcpy(stepped, dec.k, sizeof stepped);
        Predictor sets[4];
        stepCoefficients(stepped, increments, sets);
        float memory[order];
        std::memcpy(memory, dec.memory, sizeof memory);

        for (int sf = 0; sf < 4; ++sf) {
            const SubframeFilter filter{sets, subframe_size * sf};
            float ringing[subframe_size], target[subframe_size], response[subframe_size];
            filter.run(nullptr, ringing, memory);
            for (int j = 0; j < subframe_size; ++j) target[j] = x[subframe_size * sf + j] - ringing[j];

            const int base_at = history + subframe_size * sf;
            const int max_lag = std::min(216 + subframe_size * sf, 255);
            int best_lag = 0, best_p = 0;
            float best_score = 0;
            for (int lag = 0; lag <= max_lag; ++lag) {
                const float* candidate = dec.x + base_at - (lag + subframe_size);
                filter.run(candidate, response, nullptr);
                float c = 0, q = 0;
                for (int j = 0; j < subframe_size; ++j) {
                    c += target[j] * response[j];
                    q += response[j] * response[j];
                }
                if (!(c > 0) || !(q > 0)) continue;
                const int p = static_cast<int>(std::clamp(roundAway(c / q / pitch_step), 0.0, 15.0));
                const float beta = static_cast<float>(p) * pitch_step;
                const float score = 2 * beta * c - beta * beta * q;
                if (score > best_score) {
                    best_score = score;
                    best_lag = lag;
                    best_p = p;
                }
            }
            const float beta = static_cast<float>(best_p) * pitch_step;
            const float* chosen = dec.x + base_at - (best_lag + subframe_size);
            float pitch_part[subframe_size], target2[subframe_size], ideal[subframe_size];
            for (int j = 0; j < subframe_size; ++j) pitch_part[j] = beta * chosen[j];
            filter.run(pitch_part, response, nullptr);
            for (int j = 0; j < subframe_size; ++j) target2[j] = target[j] - response[j];
            for (int j = 0; j < subframe_size; ++j) {
                const Predictor& p = sets[setAt(subframe_size * sf + j)];
                float sum = 0;
                for (int i = 1; i <= order && j - i >= 0; ++i) sum += p[i - 1] * target2[j - i];
                ideal[j] = target2[j] - sum;
            }

            float best_error = std::numeric_limits<float>::infinity();
            int best_code = 0, best_phase = 0, best_fill = 1;
            float best_values[subframe_size] = {};
            for (int code = 0; code < 64; ++code) {
                for (int phase = 0; phase < 2; ++phase) {
                    for (int fill = 1; fill >= 0; --fill) {
                        const float g = fill == 0 ? gains[code] * 0.5f : gains[code];
                        float values[subframe_size] = {};
                        for (int t = phase; t < subframe_size; t += 2) {
                            const float q = ideal[t] / g;
                            if (variable) values[t] = static_cast<float>(std::clamp(roundAway(q), -40.0, 40.0));
                            else values[t] = q > 1 ? 2.0f : q < -1 ? -2.0f : 0.0f;
                        }
                        if (fill == 0) interpolateHalfRate(values, phase);
                        float excitation[subframe_size];
                        for (int j = 0; j < subframe_size; ++j) excitation[j] = g * values[j];
                        filter.run(excitation, response, nullptr);
                        float error = 0;
                        for (int j = 0; j < subframe_size; ++j) error += (target2[j] - response[j]) * (target2[j] - response[j]);
                        if (error < best_error) {
                            best_error = error;
                            best_code = code;
                            best_phase = phase;
                            best_fill = fill;
                            std::memcpy(best_values, values, sizeof values);
                        }
                    }
                }
            }
            w.put(static_cast<std::uint64_t>(best_lag), 8);
            w.put(static_cast<std::uint64_t>(best_p), 4);
            w.put(static_cast<std::uint64_t>(best_code), 6);
            w.put(static_cast<std::uint64_t>(best_phase), 1);
            w.put(static_cast<std::uint64_t>(best_fill), 1);
            int coded[subframe_size / 2];
            for (int t = best_phase, i = 0; t < subframe_size; t += 2, ++i) coded[i] = static_cast<int>(best_values[t]);
            writeResidual(w, variable, coded, subframe_size / 2);

            // What the decoder will build: its own order of operations, gain * value + pitch.
            const float g = best_fill == 0 ? gains[best_code] * 0.5f : gains[best_code];
            float excitation[subframe_size];
            for (int j = 0; j < subframe_size; ++j) {
                excitation[j] = g * best_values[j] + beta * chosen[j];
                dec.x[base_at + j] = excitation[j];
            }
            filter.advance(excitation, memory);
        }
        synthesizeSpeechFrame(dec, increments, synthesized);
    }

    core::Bytes payload = w.take();
    auto field = [&] { return static_cast<std::uint32_t>(payload.size() + 8); };
    // A file may not begin "CB" or "man": readers would take it as not scrambled.
    while ((field() & 0xFFFF) == 0x4243 || (field() & 0xFFFFFF) == 0x6E616D) payload.push_back(0);
    core::ByteWriter file;
    file.u32(field());
    file.text("CB00");
    file.u32(static_cast<std::uint32_t>(n * 2));
    file.bytes(payload);
    core::Bytes bytes = file.take();
    scrambleSpeechPayload(bytes);
    return bytes;
} catch (const std::bad_alloc&) {
    return Error::OutOfMemory;
}

Result<std::vector<std::int16_t>> speechSamplesFromWave(core::ByteSpan wave) try {
    OBR_TRY(WaveInfo info, parseWave(wave));
    OBR_TRY(SampleFormat format, describeSampleFormat(info));
    // Rates below the lowest the resampler is made for would multiply the samples without bound.
    if (info.sample_rate < speech_min_wave_rate || info.sample_rate > speech_max_wave_rate) return Error::Unsupported;
    const double ratio = static_cast<double>(info.sample_rate) / speech_rate;
    // A recording longer than a speech file can hold is refused before it is decoded.
    if (std::floor(static_cast<double>(format.total_frames) / ratio) > static_cast<double>(speech_max_decoded_bytes / 2))
        return Error::TooLarge;
    const int channels = info.channels;
    std::vector<float> left, right;
    left.reserve(format.total_frames);
    if (channels == 2) right.reserve(format.total_frames);
    for (SampleFrame f = decodeSampleBlock(format); f.ok; f = decodeSampleBlock(format)) {
        left.push_back(f.left);
        if (channels == 2) right.push_back(f.right);
    }
    std::vector<float> mono(left.size());
    for (std::size_t i = 0; i < left.size(); ++i) mono[i] = channels == 2 ? (left[i] + right[i]) * 0.5f : left[i];

    const std::size_t m = mono.size();
    const double wanted = std::floor(static_cast<double>(m) / ratio);
    // A low rate multiplies the samples; a recording longer than a speech file can hold is refused.
    if (wanted > static_cast<double>(speech_max_decoded_bytes / 2)) return Error::TooLarge;
    const std::size_t n = static_cast<std::size_t>(wanted);
    const std::size_t width = std::max<std::size_t>(1, static_cast<std::size_t>(std::floor(ratio)));
    std::vector<std::int16_t> out(n);
    auto in = [&](std::size_t i) { return static_cast<double>(mono[std::min(i, m - 1)]); };
    for (std::size_t u = 0; u < n; ++u) {
        const double t = static_cast<double>(u) * ratio;
        const std::size_t i = static_cast<std::size_t>(std::floor(t));
        const double f = t - static_cast<double>(i);
        double sum = 0;
        for (std::size_t k = 0; k < width; ++k) sum += in(i + k) + (in(i + k + 1) - in(i + k)) * f;
        out[u] = static_cast<std::int16_t>(std::clamp(std::round(sum / static_cast<double>(width)), -32768.0, 32767.0));
    }
    return out;
} catch (const std::bad_alloc&) {
    return Error::OutOfMemory;
}

core::Bytes speechWaveImage(std::span<const std::int16_t> samples) { return pcm16WaveImage(samples, 1, speech_rate); }

}  // namespace formats
