"""A lab script as PyMeasure users write one: its function-generator driver over
PyVISA's pure-Python backend, on the program's SCPI socket. Sets and reads
back the shape, the frequency, the unit, the output, the level and a burst on
a bus trigger (the output armed, then trigger()), then finds no error. Run by the remote-control test
with the port as its argument; exits 0 when every check holds."""
import sys
import time

from pymeasure.instruments.agilent import Agilent33500

port = sys.argv[1]
generator = Agilent33500(
    f"TCPIP::127.0.0.1::{port}::SOCKET",
    visa_library="@py",
    read_termination="\n",
    write_termination="\n",
    timeout=5000,
)


def is_on(value):
    # The driver maps 1 back to one of the keys it takes for it: True, "on" or "ON".
    return value in (True, "on", "ON")


def expect(name, got, wanted):
    if got != wanted:
        print(f"{name}: {got!r}, not {wanted!r}")
        sys.exit(1)


expect("identity", generator.ask("*IDN?").split(",")[0], "lptgen")
generator.write("*RST;*CLS")
generator.shape = "SQU"
expect("shape", generator.shape, "SQU")
generator.frequency = 440
expect("frequency", generator.frequency, 440.0)
generator.amplitude_unit = "DBM"
expect("amplitude_unit", generator.amplitude_unit, "DBM")
generator.output = True
expect("output", is_on(generator.output), True)
time.sleep(0.5)  # the recording's first half second: 440 Hz square at 0 dBm

generator.write("VOLT -10")  # the driver's amplitude takes volts; the unit is dBm
expect("level", float(generator.ask("VOLT?")), -10.0)
time.sleep(0.5)

generator.output = False
time.sleep(0.2)  # a pause: whatever plays after it is a burst
generator.write("VOLT -20")  # the burst's codes are none the wave stopped on
generator.burst_ncycles = 5
expect("burst_ncycles", generator.burst_ncycles, 5)
generator.burst_mode = "TRIG"
expect("burst_mode", generator.burst_mode, "TRIG")
generator.trigger_source = "BUS"
expect("trigger_source", generator.trigger_source, "BUS")
generator.burst_state = True
expect("burst_state", is_on(generator.burst_state), True)
generator.output = True
expect("output armed", is_on(generator.output), True)
time.sleep(0.3)  # armed: the burst's first code held, no burst before the trigger
generator.trigger()
expect("output after a trigger", is_on(generator.output), True)
time.sleep(0.3)

errors = generator.check_errors()
expect("errors", list(errors or []), [])
print("ok")
