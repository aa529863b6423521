// Spectra of rendered signals, for the tests and the benchmark: a radix-2
// FFT, and the strongest component that is not a harmonic of the
// fundamental, in dB relative to the fundamental.
#pragma once

#include <cmath>
#include <complex>
#include <cstddef>
#include <vector>

namespace spectrum {

inline constexpr double PI = 3.14159265358979323846;

// In place; the size is a power of two.
inline void fft(std::vector<std::complex<double>>& a) {
    const size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; (j & bit) != 0; bit >>= 1) {
            j ^= bit;
        }
        j ^= bit;
        if (i < j) {
            std::swap(a[i], a[j]);
        }
    }
    for (size_t length = 2; length <= n; length <<= 1) {
        const double angle = -2.0 * PI / static_cast<double>(length);
        const std::complex<double> unit(std::cos(angle), std::sin(angle));
        for (size_t start = 0; start < n; start += length) {
            std::complex<double> w(1.0);
            for (size_t k = 0; k < length / 2; ++k) {
                const std::complex<double> even = a[start + k];
                const std::complex<double> odd = a[start + k + length / 2] * w;
                a[start + k] = even + odd;
                a[start + k + length / 2] = even - odd;
                w *= unit;
            }
        }
    }
}

// Power of each bin from 0 to n/2 of samples weighted by window (same size).
inline std::vector<double> power_spectrum(const std::vector<double>& samples,
                                          const std::vector<double>& window) {
    double mean = 0;
    for (double s : samples) {
        mean += s;
    }
    mean /= static_cast<double>(samples.size());
    std::vector<std::complex<double>> bins(samples.size());
    for (size_t i = 0; i < samples.size(); ++i) {
        bins[i] = (samples[i] - mean) * window[i];
    }
    fft(bins);
    std::vector<double> power(samples.size() / 2 + 1);
    for (size_t i = 0; i < power.size(); ++i) {
        power[i] = std::norm(bins[i]);
    }
    return power;
}

inline std::vector<double> rectangular_window(size_t n) {
    return std::vector<double>(n, 1.0);
}

// Seven-term Blackman-Harris: side lobes below -180 dB, main lobe 7 bins wide.
inline std::vector<double> blackman_harris_7(size_t n) {
    static const double a[7] = {0.27105140069342, 0.43329793923448, 0.21812299954311,
                                0.06592544638803, 0.01081174209837, 0.00077658482522,
                                0.00001388721735};
    std::vector<double> w(n);
    for (size_t i = 0; i < n; ++i) {
        const double x = 2.0 * PI * static_cast<double>(i) / static_cast<double>(n);
        double sum = 0;
        for (int k = 0; k < 7; ++k) {
            sum += (k % 2 == 0 ? 1 : -1) * a[k] * std::cos(k * x);
        }
        w[i] = sum;
    }
    return w;
}

// The strongest component's frequency, between bins: a parabola through the
// logarithms of the peak bin and its neighbours (the main lobe of a smooth
// window is nearly Gaussian, so this is close to exact).
inline double peak_frequency(const std::vector<double>& power, double rate) {
    size_t peak = 1;
    for (size_t i = 1; i + 1 < power.size(); ++i) {
        peak = power[i] > power[peak] ? i : peak;
    }
    const double left = std::log(power[peak - 1]);
    const double middle = std::log(power[peak]);
    const double right = std::log(power[peak + 1]);
    const double offset = 0.5 * (left - right) / (left - 2 * middle + right);
    return (static_cast<double>(peak) + offset) * rate /
           (2.0 * static_cast<double>(power.size() - 1));
}

struct Purity {
    double worst_db;  // strongest non-harmonic bin, relative to the fundamental
    double worst_hz;  // where it is
    double fundamental_hz;
};

// Bins from 1 to band_hz; a bin within `skirt` bins of a harmonic of the
// fundamental (the strongest bin, or the one given) belongs to that harmonic.
inline Purity purity(const std::vector<double>& power, double rate, double band_hz,
                     double skirt_bins, double fundamental_bin = 0) {
    const double bin_hz = rate / (2.0 * static_cast<double>(power.size() - 1));
    size_t peak = 1;
    for (size_t i = 1; i < power.size(); ++i) {
        peak = power[i] > power[peak] ? i : peak;
    }
    const double f0 = fundamental_bin > 0 ? fundamental_bin : static_cast<double>(peak);
    Purity result{-400.0, 0.0, f0 * bin_hz};
    const auto top = static_cast<size_t>(band_hz / bin_hz);
    for (size_t i = 1; i <= top && i < power.size(); ++i) {
        const double harmonic = std::round(static_cast<double>(i) / f0);
        if (std::abs(static_cast<double>(i) - harmonic * f0) <= skirt_bins) {
            continue;
        }
        const double db = 10.0 * std::log10(power[i] / power[peak] + 1e-300);
        if (db > result.worst_db) {
            result = {db, static_cast<double>(i) * bin_hz, f0 * bin_hz};
        }
    }
    return result;
}

}  // namespace spectrum
