// An ALSA PCM of the tests' own that passes the sound on to its slave (null)
// and writes every frame to a file as it goes, raw: what the program sent to
// the card, for the capture tests to measure. The program refuses ALSA's own
// file plugin (a name can make it run a command), so the tests bring this one:
//   pcm_type.lptgen_capture { lib "/path/to/this.so" }
//   pcm.NAME { type lptgen_capture slave.pcm { type null } file "/path/to/capture" }
// A FIFO as the file, never read, holds the sound thread in a write.
#include <alsa/asoundlib.h>
#include <alsa/pcm_external.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// Written a few periods at a time, in writes larger than a pipe takes at
// once: a FIFO never read fills to the last byte before the write holds.
constexpr size_t WRITE_BYTES = 8192;

struct Capture {
    snd_pcm_extplug_t ext;
    int fd;
    char pending[WRITE_BYTES + 64];
    size_t used;
};

void write_all(int fd, const char* bytes, size_t size) {
    while (size > 0) {
        const ssize_t done = write(fd, bytes, size);
        if (done < 0 && errno == EINTR) {
            continue;
        }
        if (done <= 0) {
            return;
        }
        bytes += done;
        size -= static_cast<size_t>(done);
    }
}

void flush(Capture& capture) {
    write_all(capture.fd, capture.pending, capture.used);
    capture.used = 0;
}

// Each frame's samples, channel by channel, as the areas lay them out.
void write_frames(Capture& capture, const snd_pcm_channel_area_t* areas, snd_pcm_uframes_t offset,
                  snd_pcm_uframes_t frames, unsigned channels, snd_pcm_format_t format) {
    const unsigned sample_bytes = static_cast<unsigned>(snd_pcm_format_physical_width(format)) / 8;
    for (snd_pcm_uframes_t frame = offset; frame < offset + frames; ++frame) {
        for (unsigned channel = 0; channel < channels; ++channel) {
            const snd_pcm_channel_area_t& area = areas[channel];
            const char* sample =
                static_cast<const char*>(area.addr) + (area.first + area.step * frame) / 8;
            std::memcpy(capture.pending + capture.used, sample, sample_bytes);
            capture.used += sample_bytes;
            if (capture.used >= WRITE_BYTES) {
                flush(capture);
            }
        }
    }
}

snd_pcm_sframes_t transfer(snd_pcm_extplug_t* ext, const snd_pcm_channel_area_t* dst_areas,
                           snd_pcm_uframes_t dst_offset, const snd_pcm_channel_area_t* src_areas,
                           snd_pcm_uframes_t src_offset, snd_pcm_uframes_t size) {
    auto* capture = static_cast<Capture*>(ext->private_data);
    snd_pcm_areas_copy(dst_areas, dst_offset, src_areas, src_offset, ext->channels, size,
                       ext->format);
    write_frames(*capture, src_areas, src_offset, size, ext->channels, ext->format);
    return static_cast<snd_pcm_sframes_t>(size);
}

int close_capture(snd_pcm_extplug_t* ext) {
    auto* capture = static_cast<Capture*>(ext->private_data);
    flush(*capture);
    close(capture->fd);
    std::free(capture);
    return 0;
}

snd_pcm_extplug_callback_t capture_callbacks() {
    snd_pcm_extplug_callback_t callbacks{};
    callbacks.transfer = transfer;
    callbacks.close = close_capture;
    return callbacks;
}

const snd_pcm_extplug_callback_t callbacks = capture_callbacks();

}  // namespace

extern "C" {

SND_PCM_PLUGIN_DEFINE_FUNC(lptgen_capture) {
    snd_config_t* slave = nullptr;
    const char* file = nullptr;
    snd_config_iterator_t i;
    snd_config_iterator_t next;
    snd_config_for_each(i, next, conf) {
        snd_config_t* entry = snd_config_iterator_entry(i);
        const char* id = nullptr;
        if (snd_config_get_id(entry, &id) < 0 || std::strcmp(id, "type") == 0 ||
            std::strcmp(id, "comment") == 0 || std::strcmp(id, "hint") == 0) {
            continue;
        }
        if (std::strcmp(id, "slave") == 0) {
            slave = entry;
        } else if (std::strcmp(id, "file") != 0 || snd_config_get_string(entry, &file) < 0) {
            return -EINVAL;
        }
    }
    if (slave == nullptr || file == nullptr) {
        return -EINVAL;
    }
    auto* capture = static_cast<Capture*>(std::calloc(1, sizeof(Capture)));
    if (capture == nullptr) {
        return -ENOMEM;
    }
    capture->fd = open(file, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (capture->fd < 0) {
        const int error = -errno;
        std::free(capture);
        return error;
    }
    capture->ext.version = SND_PCM_EXTPLUG_VERSION;
    capture->ext.name = "lptgen test capture";
    capture->ext.callback = &callbacks;
    capture->ext.private_data = capture;
    const int status = snd_pcm_extplug_create(&capture->ext, name, root, slave, stream, mode);
    if (status < 0) {
        close(capture->fd);
        std::free(capture);
        return status;
    }
    *pcmp = capture->ext.pcm;
    return 0;
}

SND_PCM_PLUGIN_SYMBOL(lptgen_capture)
}
