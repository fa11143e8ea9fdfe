#!/usr/bin/python3
"""Times whole processes that convert a file to PDF: each command is started,
waited for and its PDF checked (written whole: it ends with %%EOF). With two
commands the runs alternate (first, second, first, second...), so both meet
the same load. Prints, for each command, the median wall time (from just
before the process is started to its end) and the median CPU time (user and
system time of the process and the children it waited for), then the ratios
of the first to the second.

usage: whole_process.py RUNS LABEL 'COMMAND {out}' [LABEL 'COMMAND {out}']
{out} in a command stands for the PDF it writes (a file of its own)."""
import os
import shlex
import statistics
import sys
import tempfile
import time


def run_once(argv, out):
    if os.path.exists(out):
        os.remove(out)
    start = time.perf_counter()
    # What the programs print is not part of the figures.
    quiet = [(os.POSIX_SPAWN_OPEN, fd, os.devnull, os.O_WRONLY, 0) for fd in (1, 2)]
    pid = os.posix_spawn(argv[0], argv, os.environ, file_actions=quiet)
    _, status, usage = os.wait4(pid, 0)
    wall = (time.perf_counter() - start) * 1000.0
    cpu = (usage.ru_utime + usage.ru_stime) * 1000.0
    ok = os.WIFEXITED(status) and os.WEXITSTATUS(status) == 0
    whole = False
    if os.path.exists(out) and os.path.getsize(out) > 0:
        with open(out, 'rb') as f:
            f.seek(max(0, os.path.getsize(out) - 64))
            whole = b'%%EOF' in f.read()
    return wall, cpu, ok and whole, status


def main():
    if len(sys.argv) < 4 or len(sys.argv) % 2 != 0:
        sys.exit(__doc__)
    runs = max(1, int(sys.argv[1]))
    folder = tempfile.mkdtemp(prefix='whole-process-')
    commands = []
    for i in range(2, len(sys.argv), 2):
        out = os.path.join(folder, 'out%d.pdf' % len(commands))
        argv = [a.replace('{out}', out) for a in shlex.split(sys.argv[i + 1])]
        if not os.path.isabs(argv[0]):
            for d in os.environ.get('PATH', '').split(':'):
                if d and os.access(os.path.join(d, argv[0]), os.X_OK):
                    argv[0] = os.path.join(d, argv[0])
                    break
        commands.append((sys.argv[i], argv, out, [], []))
    failed = False
    for _ in range(runs):
        for label, argv, out, walls, cpus in commands:
            wall, cpu, ok, status = run_once(argv, out)
            if not ok:
                print('  %s: the run failed (status %d, or no whole PDF): %s' % (label, status, ' '.join(argv)))
                failed = True
            walls.append(wall)
            cpus.append(cpu)
    width = max(len(c[0]) for c in commands)
    for label, _, out, walls, cpus in commands:
        print('  %-*s wall %7.0f ms  cpu %7.0f ms  (median of %d; wall runs %s)' %
              (width + 1, label + ':', statistics.median(walls), statistics.median(cpus), runs,
               ' '.join('%.0f' % w for w in walls)))
    if len(commands) == 2:
        (a, _, _, wa, ca), (b, _, _, wb, cb) = commands
        print('  %s / %s: wall %.2f  cpu %.2f' %
              (a, b, statistics.median(wa) / statistics.median(wb), statistics.median(ca) / statistics.median(cb)))
    for _, _, out, _, _ in commands:
        if os.path.exists(out):
            os.remove(out)
    os.rmdir(folder)
    sys.exit(1 if failed else 0)


if __name__ == '__main__':
    main()
