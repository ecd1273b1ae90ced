"""The reference for the plugin benchmark: the same work in python3.

    reference.py loop RUNS             median ms of the 10,000-step loop the benchmark's listener walks
    reference.py manifests FOLDER RUNS median ms to read the 200 plugin scripts' metadata and sort them
"""
import os
import statistics
import sys
import time


def loop():
    t = ''
    for i in range(0, 10000):
        t = str(i)
    return t


def manifests(folder):
    infos = []
    for name in os.listdir(folder):
        script = os.path.join(folder, name, 'main.tezli')
        if not os.path.isfile(script):
            continue
        meta = {'name': '', 'version': '', 'description': '', 'icon': '', 'min': ''}
        with open(script, encoding='utf-8') as f:
            for line in f:
                key, sep, value = line.partition(':')
                if sep and key in meta:
                    meta[key] = value.strip().strip("'")
        infos.append({'id': name, **meta, 'icon': os.path.join(folder, name, meta['icon'])})
    infos.sort(key=lambda info: info['name'].encode())
    return infos


def median_ms(work, runs):
    samples = []
    for _ in range(runs):
        start = time.perf_counter()
        work()
        samples.append((time.perf_counter() - start) * 1000)
    return statistics.median(samples)


if __name__ == '__main__':
    if sys.argv[1] == 'loop':
        assert loop() == '9999'
        print(f'{median_ms(loop, int(sys.argv[2])):.3f}')
    else:
        folder = sys.argv[2]
        assert len(manifests(folder)) == 200
        print(f'{median_ms(lambda: manifests(folder), int(sys.argv[3])):.3f}')
