#!/usr/bin/python3
# Broadcast stereo FM with RDS in GNU Radio 3.10 and gr-rds, the yardstick that
# bench/peers/compare_fm holds `zelvar-rx play ... mode=SWFM --rds-json` against.
#
# The graph is what a GNU Radio user would build for the same job:
#   IQ WAV (looped) -> head -> channel filter/decimation to 250 kS/s
#     -> wfm_rcv_pll (stereo, 19 kHz PLL) -> 50 -> 48 kHz -> 16-bit stereo WAV
#     -> FM demod -> gr-rds receive chain -> rds.decoder -> rds.parser
# The RDS chain follows gr-rds's own rds_rx example of the 3.9/3.10 era (Debian
# does not ship it): 57 kHz shift, PFB resampler to 19 kS/s, RRC matched
# filter, psk_demod, keep one biphase half in two, differential decoding. Its wfm_rcv stage is swapped for a
# plain quadrature demodulator because wfm_rcv_pll already makes the audio and
# does not hand out the multiplex signal; without wfm_rcv's de-emphasis in front
# the 57 kHz filter needs unit gain, not the example's 2500 (psk_demod's AGC
# takes the level from there).
#
# Runs with Debian's python (/usr/bin/python3): the GNU Radio modules live in
# its dist-packages, which another python on PATH may not see.

import argparse
import math
import os
import struct
import sys
import time

try:
    import pmt
    from gnuradio import analog, blocks, digital, filter, gr
    from gnuradio.filter import firdes, pfb
    import rds
except ImportError as e:  # the peers are optional: say how to get them
    sys.exit(f"fm_rds_gnuradio: {e}; run bench/peers/setup first")

# Broadcast FM's multiplex (pilot 19 kHz, L-R up to 53 kHz, RDS 57 kHz +- 2.4 kHz)
# fits at 250 kS/s; the same rate as gr-rds's example, so its filter figures hold.
MPX_RATE = 250_000
MAX_DEVIATION_HZ = 75_000
CHANNEL_HALF_WIDTH_HZ = 100_000  # the channel filter's pass band and transition
AUDIO_DECIMATION = 5            # 250 kS/s -> 50 kS/s out of wfm_rcv_pll
AUDIO_RATE = 48_000             # what zelvar-rx play writes
RDS_RATE = 19_000               # 8 samples per biphase symbol (2375 symbols/s)
PARSER_PS = 1                   # rds.parser message type carrying the programme service name


def wav_centre_frequency(path):
    """The LO (Hz) stored in a SpectraVue-style 'auxi' chunk, or None.

    The chunk starts with two 16-byte SYSTEMTIMEs (start, stop) followed by the
    centre frequency as a little-endian uint32.
    """
    with open(path, "rb") as f:
        head = f.read(12)
        if len(head) < 12 or head[:4] not in (b"RIFF", b"RF64") or head[8:12] != b"WAVE":
            return None
        while True:
            hdr = f.read(8)
            if len(hdr) < 8:
                return None
            cid, size = hdr[:4], struct.unpack("<I", hdr[4:])[0]
            if cid == b"data":
                return None
            body = f.read(size + (size & 1))
            if cid == b"auxi" and size >= 36:
                return struct.unpack_from("<I", body, 32)[0]


def wav_rate_channels(path):
    with open(path, "rb") as f:
        f.seek(12)
        while True:
            hdr = f.read(8)
            if len(hdr) < 8:
                raise ValueError(f"{path}: no fmt chunk")
            cid, size = hdr[:4], struct.unpack("<I", hdr[4:])[0]
            body = f.read(size + (size & 1))
            if cid == b"fmt ":
                channels, rate = struct.unpack_from("<HI", body, 2)
                return rate, channels


class GroupCounter(gr.basic_block):
    """Counts the decoder's groups and keeps the last PS the parser reported."""

    def __init__(self):
        gr.basic_block.__init__(self, name="group_counter", in_sig=None, out_sig=None)
        self.groups = 0
        self.ps = ""
        self.pi = ""
        self.message_port_register_in(pmt.intern("groups"))
        self.message_port_register_in(pmt.intern("parsed"))
        self.set_msg_handler(pmt.intern("groups"), self._on_group)
        self.set_msg_handler(pmt.intern("parsed"), self._on_parsed)

    def _on_group(self, msg):
        self.groups += 1

    def _on_parsed(self, msg):
        if not pmt.is_tuple(msg) or pmt.length(msg) < 2:
            return
        kind = pmt.to_long(pmt.tuple_ref(msg, 0))
        text = pmt.symbol_to_string(pmt.tuple_ref(msg, 1))
        if kind == PARSER_PS:
            self.ps = text
        elif kind == 0:
            self.pi = text


class FmRdsReceiver(gr.top_block):
    def __init__(self, path, seconds, out_dir, freq, lo, deemph_tau):
        gr.top_block.__init__(self, "Stereo FM and RDS from an IQ WAV", catch_exceptions=True)

        in_rate, channels = wav_rate_channels(path)
        if channels != 2:
            raise ValueError(f"{path}: {channels} channels, need 2 (I and Q)")
        offset = freq - lo
        if abs(offset) + CHANNEL_HALF_WIDTH_HZ > in_rate / 2:
            print(f"fm_rds_gnuradio: {freq:.0f} Hz +- {CHANNEL_HALF_WIDTH_HZ} is not all inside "
                  f"the recording ({lo:.0f} Hz +- {in_rate // 2})", file=sys.stderr)

        # libsndfile gives 16-, 24-bit and float WAVs alike as floats in [-1, 1].
        src = blocks.wavfile_source(path, True)
        iq = blocks.float_to_complex(1)
        head = blocks.head(gr.sizeof_gr_complex, int(round(seconds * in_rate)))
        self.connect((src, 0), (iq, 0))
        self.connect((src, 1), (iq, 1))
        self.connect(iq, head)

        # Channel: shift the station to 0 Hz and come down to 250 kS/s, with the
        # example's 80 kHz pass band and 20 kHz transition.
        decim = max(1, in_rate // MPX_RATE)
        chan = filter.freq_xlating_fir_filter_ccc(
            decim, firdes.low_pass(1.0, in_rate, 80_000, 20_000), offset, in_rate)
        self.connect(head, chan)
        channel_out = chan
        if in_rate != decim * MPX_RATE:
            resamp = pfb.arb_resampler_ccf(MPX_RATE / (in_rate / decim), taps=None, flt_size=32)
            self.connect(chan, resamp)
            channel_out = resamp

        # Stereo audio
        stereo = analog.wfm_rcv_pll(MPX_RATE, AUDIO_DECIMATION, deemph_tau)
        self.connect(channel_out, stereo)
        os.makedirs(out_dir, exist_ok=True)
        self.audio_path = os.path.join(out_dir, "gnuradio.wav")
        sink = blocks.wavfile_sink(self.audio_path, 2, AUDIO_RATE,
                                   blocks.FORMAT_WAV, blocks.FORMAT_PCM_16, False)
        audio_in = MPX_RATE // AUDIO_DECIMATION
        g = math.gcd(AUDIO_RATE, audio_in)
        for ch in range(2):
            rs = filter.rational_resampler_fff(AUDIO_RATE // g, audio_in // g)
            self.connect((stereo, ch), rs, (sink, ch))

        # RDS
        mpx = analog.quadrature_demod_cf(MPX_RATE / (2 * math.pi * MAX_DEVIATION_HZ))
        rds_bb = filter.freq_xlating_fir_filter_fcc(
            1, firdes.low_pass(1.0, MPX_RATE, 2.6e3, 2e3), 57e3, MPX_RATE)
        rds_rs = pfb.arb_resampler_ccf(RDS_RATE / MPX_RATE, taps=None, flt_size=32)
        rrc = filter.fir_filter_ccf(2, firdes.root_raised_cosine(1, RDS_RATE, 2375, 1, 100))
        demod = digital.psk.psk_demod(
            constellation_points=2, differential=False, samples_per_symbol=4,
            excess_bw=0.35, phase_bw=6.28 / 100.0, timing_bw=6.28 / 100.0,
            freq_bw=6.28 / 100.0, mod_code="gray", verbose=False, log=False)
        # Either half of a biphase bit carries it (the second is the first
        # inverted, which the differential decoding does not mind).
        halves = blocks.keep_one_in_n(gr.sizeof_char, 2)
        diff = digital.diff_decoder_bb(2, digital.DIFF_DIFFERENTIAL)
        decoder = rds.decoder(False, False)
        parser = rds.parser(False, False, 0)
        self.counter = GroupCounter()
        self.connect(channel_out, mpx, rds_bb, rds_rs, rrc, demod, halves, diff, decoder)
        self.msg_connect((decoder, "out"), (parser, "in"))
        self.msg_connect((decoder, "out"), (self.counter, "groups"))
        self.msg_connect((parser, "out"), (self.counter, "parsed"))


def main():
    ap = argparse.ArgumentParser(description=__doc__ or "stereo FM + RDS in GNU Radio")
    ap.add_argument("--input", required=True, help="IQ WAV (2 channels: I, Q)")
    ap.add_argument("--seconds", type=float, default=60.0,
                    help="seconds of input to process, looping the file (60)")
    ap.add_argument("--out", required=True, help="folder for gnuradio.wav")
    ap.add_argument("--freq", type=float, default=98.5e6, help="station, Hz (98500000)")
    ap.add_argument("--lo", type=float, default=None,
                    help="centre of the recording, Hz (default: its auxi chunk, else --freq)")
    ap.add_argument("--deemph", type=float, default=50e-6,
                    help="de-emphasis time constant, s (50e-6, as Zelvar's default)")
    a = ap.parse_args()

    lo = a.lo if a.lo is not None else (wav_centre_frequency(a.input) or a.freq)
    try:
        tb = FmRdsReceiver(a.input, a.seconds, a.out, a.freq, lo, a.deemph)
    except (ValueError, OSError, RuntimeError) as e:
        sys.exit(f"fm_rds_gnuradio: {e}")

    t0 = time.monotonic()
    tb.run()
    # Messages posted just before the end are handled on the blocks' own
    # threads; give them a moment rather than lose the last group or two.
    time.sleep(0.1)
    wall = time.monotonic() - t0
    c = tb.counter
    print(f'gnuradio: seconds={a.seconds:g} wall={wall:.2f} rds_groups={c.groups} '
          f'pi="{c.pi}" ps="{c.ps}" audio={tb.audio_path}', flush=True)
    return 0 if c.groups > 0 else 2


if __name__ == "__main__":
    sys.exit(main())
