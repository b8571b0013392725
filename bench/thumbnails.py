#!/usr/bin/env python3
"""Runs the thumbnail benchmark of thumbnails.sh: rounds of (qrv cold, qrv warm,
vipsthumbnail in two processes), order reversed on alternate rounds, and prints the
medians with the ratios against the goals.

    thumbnails.py ROUNDS LIST DRIVER WORKDIR FIRST

qrv: DRIVER (qrv-thumbnail-bench) with XDG_CACHE_HOME=WORKDIR/xdg, the thumbnail cache
emptied before a cold run and kept from the cold run for the warm one; it reports the
times to the first FIRST thumbnails and to all itself. vipsthumbnail: `-s 256` into PNG
files (like the cache's), the list split in two halves run at once, each process with
its default worker threads and again with one (VIPS_CONCURRENCY=1: as many threads in
all as qrv on two cores, which matters when other work shares the machine); the time to the
first FIRST thumbnails is when that many output files exist. Peak memory and cpu time
from /usr/bin/time -v (for vipsthumbnail the larger peak of its two processes and the
sum of their cpu time)."""
import os, re, shutil, statistics, subprocess, sys, time

rounds, listfile, driver, work, first = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4], int(sys.argv[5])
paths = [l.strip() for l in open(listfile) if l.strip()]
xdg = os.path.join(work, 'xdg')
vout = os.path.join(work, 'vips')


def peak_mb(timefile):
    text = open(timefile).read()
    return int(re.search(r'Maximum resident set size \(kbytes\): (\d+)', text).group(1)) / 1024.0


def cpu_s(timefile):
    text = open(timefile).read()
    return sum(float(re.search(r'%s time \(seconds\): ([\d.]+)' % k, text).group(1)) for k in ('User', 'System'))


def run_qrv(cold):
    if cold:
        shutil.rmtree(xdg, ignore_errors=True)
    os.makedirs(xdg, exist_ok=True)
    tf = os.path.join(work, 'time-qrv.txt')
    env = dict(os.environ, XDG_CACHE_HOME=xdg, QT_QPA_PLATFORM='offscreen')
    p = subprocess.run(['/usr/bin/time', '-v', '-o', tf, driver, listfile, '--first', str(first)],
                       env=env, capture_output=True, text=True)
    if p.returncode != 0:
        sys.exit('qrv-thumbnail-bench failed (%d): %s %s' % (p.returncode, p.stdout, p.stderr[-2000:]))
    m = re.search(r'first \d+ ([\d.]+) all ([\d.]+) failed (\d+) threads (\d+)', p.stdout)
    made = sum(len(files) for _, _, files in os.walk(os.path.join(xdg, 'thumbnails', 'large')))
    return dict(first=float(m.group(1)), all=float(m.group(2)), rss=peak_mb(tf), cpu=cpu_s(tf),
                threads=int(m.group(4)), cached=made)


def run_vips(threads=None):
    env = dict(os.environ)
    if threads:
        env['VIPS_CONCURRENCY'] = str(threads)
    shutil.rmtree(vout, ignore_errors=True)
    os.makedirs(vout)
    half = (len(paths) + 1) // 2
    procs = []
    t0 = time.perf_counter()
    for k, part in enumerate((paths[:half], paths[half:])):
        tf = os.path.join(work, 'time-vips%d.txt' % k)
        procs.append((subprocess.Popen(['/usr/bin/time', '-v', '-o', tf, 'vipsthumbnail', '-s', '256',
                                        '-o', os.path.join(vout, '%s.png')] + part,
                                       env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE), tf))
    t_first = None
    while t_first is None:
        if len(os.listdir(vout)) >= first:
            t_first = time.perf_counter() - t0
        elif all(p.poll() is not None for p, _ in procs):
            break
        else:
            time.sleep(0.002)
    for p, _ in procs:
        p.wait()
    t_all = time.perf_counter() - t0
    for p, _ in procs:
        if p.returncode != 0:
            sys.exit('vipsthumbnail failed (%d): %s' % (p.returncode, p.stderr.read().decode()[-2000:]))
    made = len(os.listdir(vout))
    return dict(first=t_first, all=t_all, rss=max(peak_mb(tf) for _, tf in procs),
                cpu=sum(cpu_s(tf) for _, tf in procs), cached=made)


VIPS1 = 'vips 2 proc x 1 thread'
runs = {'qrv cold': [], 'qrv warm': [], 'vipsthumbnail 2 proc': [], VIPS1: []}
for r in range(rounds):
    steps = [('qrv cold', lambda: run_qrv(True)), ('qrv warm', lambda: run_qrv(False)),
             ('vipsthumbnail 2 proc', run_vips), (VIPS1, lambda: run_vips(1))]
    if r % 2 == 1:  # the warm run must follow a cold one: reverse the pair as a whole
        steps = [steps[3], steps[2], steps[0], steps[1]]
    for name, step in steps:
        result = step()
        runs[name].append(result)
        print('  round %d  %-22s first %d: %6.3f s   all %d: %7.2f s   cpu %7.2f s   peak %6.1f MB   (load %s)' % (
            r + 1, name, first, result['first'], len(paths), result['all'], result['cpu'], result['rss'],
            open('/proc/loadavg').read().split()[0]), flush=True)

med = {n: {k: statistics.median(x[k] for x in v) for k in ('first', 'all', 'cpu', 'rss')} for n, v in runs.items()}
print()
print('%-24s %14s %14s %14s %12s   (median of %d rounds)' % ('', 'first %d' % first, 'all %d' % len(paths),
                                                              'cpu (u+s)', 'peak RSS', rounds))
for n, m in med.items():
    print('%-24s %12.3f s %12.2f s %12.2f s %9.1f MB' % (n, m['first'], m['all'], m['cpu'], m['rss']))
for n, v in runs.items():
    if any(x['cached'] != len(paths) for x in v):
        print('WARNING: %s made %s thumbnails, not %d' % (n, [x['cached'] for x in v], len(paths)))
cold, warm, vips, vips1 = med['qrv cold'], med['qrv warm'], med['vipsthumbnail 2 proc'], med[VIPS1]
print()
print('qrv on %d threads' % runs['qrv cold'][0]['threads'])
print('first %d warm: %.3f s   (goal: under 0.5 s)' % (first, warm['first']))
print('first %d cold: %.3f s   (goal: under 2 s; vipsthumbnail %.3f s, ratio %.2f)' % (
    first, cold['first'], vips['first'], cold['first'] / vips['first']))
print('all %d cold: %.2f s = %.2fx the time of vipsthumbnail in two processes (goal: at most 1x)' % (
    len(paths), cold['all'], cold['all'] / vips['all']))
print('all %d cold: %.2fx the time of vipsthumbnail in two processes of one worker thread each '
      '(as many threads as qrv)' % (len(paths), cold['all'] / vips1['all']))
print('cpu time of all %d cold: %.2fx that of vipsthumbnail' % (len(paths), cold['cpu'] / vips['cpu']))
print('all %d warm: %.2f s = %.2fx the time of vipsthumbnail in two processes' % (
    len(paths), warm['all'], warm['all'] / vips['all']))
print('peak memory: cold %.1f MB, warm %.1f MB (goal: under 200 MB); vipsthumbnail %.1f MB a process' % (
    cold['rss'], warm['rss'], vips['rss']))
