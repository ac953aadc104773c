// The five tip sounds: short tones built at compile time, registered as
// this library's WAVE resources.
#include <array>
#include <cstddef>
#include <cstdint>

#include <windows.h>

namespace {

// Builds five complete WAV files as constant byte arrays during compilation and lists them in a
// resource table under the ids 103 to 107. Tone writes the 44-byte header and then the samples
// into one array. The table points into those arrays, which live as long as the module does, and
// kResources is built from the table and its own address.
constexpr uint32_t kSampleRate = 8000;
constexpr size_t kHeaderBytes = 44;

// 8-bit mono PCM: a square tone of `period` samples, then a second one.
template <size_t Samples>
constexpr std::array<unsigned char, kHeaderBytes + Samples> Tone(unsigned period, unsigned secondPeriod) {
    std::array<unsigned char, kHeaderBytes + Samples> w{};
    size_t at = 0;
    auto text = [&](const char* s) {
        for (int i = 0; i < 4; ++i) w[at++] = static_cast<unsigned char>(s[i]);
    };
    // Low byte first, as RIFF requires, whatever the host's byte order: 8000 in four bytes becomes
    // 40 1F 00 00.
    auto number = [&](uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) w[at++] = static_cast<unsigned char>(value >> (8 * i));
    };
    text("RIFF");
    number(static_cast<uint32_t>(kHeaderBytes - 8 + Samples), 4);
    text("WAVE");
    text("fmt ");
    number(16, 4);
    number(1, 2);  // PCM
    number(1, 2);  // mono
    number(kSampleRate, 4);
    number(kSampleRate, 4);
    number(1, 2);
    number(8, 2);
    text("data");
    number(static_cast<uint32_t>(Samples), 4);
    for (size_t i = 0; i < Samples; ++i) {
        unsigned p = i < Samples / 2 ? period : secondPeriod;
        // Period 8 gives four low samples, then four high ones, so 1000 Hz at 8000 samples a
        // second. A period below 2 would divide by zero.
        w[at++] = (i / (p / 2)) % 2 ? 0xC0 : 0x40;
    }
    return w;
}

constexpr auto kWave103 = Tone<1600>(8, 8);
constexpr auto kWave104 = Tone<800>(10, 10);
constexpr auto kWave105 = Tone<800>(14, 14);
constexpr auto kWave106 = Tone<1600>(10, 16);
constexpr auto kWave107 = Tone<2400>(16, 10);

const oslayer::resource::DataEntry kWaves[] = {
    {RT_WAVE, MAKEINTRESOURCE(103), kWave103.data(), kWave103.size()},
    {RT_WAVE, MAKEINTRESOURCE(104), kWave104.data(), kWave104.size()},
    {RT_WAVE, MAKEINTRESOURCE(105), kWave105.data(), kWave105.size()},
    {RT_WAVE, MAKEINTRESOURCE(106), kWave106.data(), kWave106.size()},
    {RT_WAVE, MAKEINTRESOURCE(107), kWave107.data(), kWave107.size()},
};

const oslayer::resource::ModuleResources kResources(&kResources, kWaves);

}  // namespace
