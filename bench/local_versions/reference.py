"""The reference for the version-list benchmark: the same reads in python3.

    reference.py GAME RUNS   median ms to list GAME/versions as get_local_versions does: every folder
                             with a parseable document named after it, its loader from the document's
                             compact text, plain versions that another names as parent left out, and
                             the reply written as JSON text
"""
import json
import os
import statistics
import sys
import time

LOADERS = [("org.quiltmc:quilt-loader", "quilt"), ("net.fabricmc:fabric-loader", "fabric"),
           ("net.neoforged", "neoforge"), ("minecraftforge", "forge")]


def loader_of(document):
    text = json.dumps(document, separators=(",", ":"), ensure_ascii=False)
    for needle, loader in LOADERS:
        if needle in text:
            return loader
    return "vanilla"


def local_versions(game):
    versions = os.path.join(game, "versions")
    if not os.path.exists(versions):
        return "[]"
    found, parents = [], set()
    for entry in os.scandir(versions):
        if not entry.is_dir():
            continue
        try:
            with open(os.path.join(entry.path, entry.name + ".json"), encoding="utf-8") as f:
                document = json.load(f)
        except (OSError, ValueError):
            continue
        found.append({"name": entry.name, "loader": loader_of(document)})
        if isinstance(document, dict) and isinstance(document.get("inheritsFrom"), str):
            parents.add(document["inheritsFrom"])
    listed = [v for v in found if not (v["loader"] == "vanilla" and v["name"] in parents)]
    return json.dumps(listed, ensure_ascii=False), len(listed)


def main():
    game, runs = sys.argv[1], int(sys.argv[2])
    samples, listed = [], 0
    for _ in range(runs):
        start = time.perf_counter()
        _, listed = local_versions(game)
        samples.append((time.perf_counter() - start) * 1000)
    print(f"{statistics.median(samples):.3f} {listed}")


if __name__ == "__main__":
    main()
