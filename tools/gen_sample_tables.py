#!/usr/bin/python3
"""Writes the sample data tables of the data folder and the pickle fixtures of
the reader's tests. Standard library only; the output is deterministic.

    /usr/bin/python3 tools/gen_sample_tables.py

Writes:
  data/static_cfg.json, data/static_cfg_orb.json   placeholder screen points
  data/pickle/<map>.pkl                            81 map calibration tables
  data/bf_in_info.pickle, data/bf_out_info.pickle,
  data/bf_in_out_info.pickle                       boss point tables
  tests/common/fixtures/*.pkl                      reader fixtures
The real tables come with the real data folder; these only have the right shape.
"""
import collections
import json
import os
import pickle
import random

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DATA = os.path.join(ROOT, "data")

BATTLEFIELD = [
    "BF1_0_0", "BF1_0_1", "BF1_0_2", "BF1_1", "BF1_2", "BF1_3", "BF1_4", "BF1_5", "BF1_6",
    "BF2_0", "BF2_1", "BF2_2", "BF2_3", "BF3_0", "BF3_1", "BF3_2_0", "BF3_2_1", "BF3_3_0",
    "BF3_3_1", "BF3_4", "BF4_0", "BF4_1_0", "BF4_1_1", "BF4_2_0", "BF4_2_1", "BF4_3",
    "BF4_4_0", "BF4_4_1", "BF5_0", "BF5_1", "BF5_2", "BF5_3", "BF5_4", "BF5_5", "BF5_6", "BF5_7"]
DUNGEONS = ["EPIC_HS_90_0", "EPIC_HS_90_1", "EPIC_HS_118_0", "EPIC_TS_86_0", "EPIC_TS_97_0",
            "EPIC_TS_110_0", "EPIC_TS_126_0"]
MAPS = BATTLEFIELD + DUNGEONS + [m + "_private" for m in BATTLEFIELD] + \
    ["EPIC_HS_90_0_private", "EPIC_HS_90_1_private"]
CLASSES = ["red", "blue_house", "blue_wind", "gray"]


def write_json(path, obj):
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        json.dump(obj, f, indent=2)
        f.write("\n")


def static_cfg():
    c = collections.OrderedDict()
    c["HP_x1"], c["HP_y1"], c["HP_w"], c["HP_h"] = 44, 30, 200, 10
    c["water_w"], c["water_h"] = 30, 14
    c["water_resize_w"], c["water_resize_h"] = 60, 28
    for slot in range(1, 9):
        c["water_%d_x" % slot] = 820 + (slot - 1) * 52
        c["water_%d_y" % slot] = 676
    c["water_HP_x"], c["water_HP_y"] = 760, 676
    c["menu_x"], c["menu_y"] = 1250, 24
    c["bookmark_x"], c["bookmark_y"] = 1180, 24
    for row in range(8):
        c["bookmark_%d_x" % row] = 640
        c["bookmark_%d_y" % row] = 200 + row * 44
    c["bookmark_y_offset"] = 18
    c["tp_bookmark_confirm_x"], c["tp_bookmark_confirm_y"] = 700, 430
    c["bf_map_collapse_x"], c["bf_map_collapse_y"] = 1240, 90
    for i, name in enumerate(["common", "uncommon", "collect", "OK", "Cancel"]):
        c["dismantle_%s_x" % name] = 900 + (i % 3) * 80
        c["dismantle_%s_y" % name] = 560 + (i // 3) * 60
    for i, name in enumerate(["plus_10", "plus_100", "all"]):
        c["purchase_%s_x" % name] = 600 + i * 70
        c["purchase_%s_y" % name] = 480
    c["purchase_x"], c["purchase_y"] = 700, 560
    c["purchase_cancel_x"], c["purchase_cancel_y"] = 580, 560
    c["menu_dungeon_x"], c["menu_dungeon_y"] = 1100, 300
    c["special_pos_in_dungeon_x"], c["special_pos_in_dungeon_y"] = 300, 200
    c["epic_pos_in_dungeon_x"], c["epic_pos_in_dungeon_y"] = 300, 300
    c["second_pos_in_epic_x"], c["second_pos_in_epic_y"] = 500, 360
    c["EPIC_HS_90_walk_sec"] = 12
    for k, m in enumerate(["EPIC_HS_90_0", "EPIC_HS_90_0_private", "EPIC_HS_90_1", "EPIC_HS_90_1_private"]):
        c[m + "_first_point_x"], c[m + "_first_point_y"] = 400 + k * 20, 300
        c[m + "_click_move_point_x"], c[m + "_click_move_point_y"] = 1000, 620
        c[m + "_cancel_move_point_x"], c[m + "_cancel_move_point_y"] = 1060, 620
    return c


def calibration(name):
    rnd = random.Random("calibration:" + name)
    table = collections.OrderedDict()
    while len(table) < 8:
        pt = (rnd.randint(40, 1240), rnd.randint(40, 680))
        table[pt] = CLASSES[len(table) % 4]
    return dict(table)


def boss_table(seed, max_id):
    rnd = random.Random("boss:" + seed)
    ids = collections.OrderedDict()
    vectors = collections.OrderedDict()
    landmark = 0
    boss = 0
    while boss <= max_id:
        n = min(rnd.randint(2, 4), max_id - boss + 1)
        ids[landmark] = list(range(boss, boss + n))
        vectors[landmark] = [(rnd.randint(-120, 120), rnd.randint(-120, 120)) for _ in range(n)]
        boss += n
        landmark += 1
    return {"blue_wind_id_zuve_id_dict": dict(ids), "blue_wind_id_zuve_vector_dict": dict(vectors)}


def rich_object(protocol):
    shared = [7, 8]
    obj = {
        "int": 1, "neg": -5, "i16": 40000, "i32": -2000000000, "big": 2 ** 40, "big_neg": -(2 ** 62),
        "max": 2 ** 63 - 1, "float": 1.5, "tiny": 1e-05, "str": "hello", "uni": "掛機點",
        "long_str": "x" * 300, "none": None, "t": True, "f": False,
        "list": [1, 2, [3]], "tuple": (1, "a"), "t3": (1, 2, 3), "t4": (1, 2, 3, 4), "empty_t": (),
        "points": {(100, 200): "red", (50.5, 60): "gray"},
        "shared_a": shared, "shared_b": shared,
    }
    if protocol >= 3:
        obj["bytes"] = b"\x00\x01\xff"
        obj["long_bytes"] = b"b" * 300
    if protocol >= 4:
        obj["set"] = {1}
        obj["frozenset"] = frozenset([2])
    if protocol >= 5:
        obj["bytearray"] = bytearray(b"ab")
    return obj


def main():
    write_json(os.path.join(DATA, "static_cfg.json"), static_cfg())
    write_json(os.path.join(DATA, "static_cfg_orb.json"),
               collections.OrderedDict([("HP_x1", 60), ("HP_y1", 34), ("HP_w", 180), ("HP_h", 8)]))

    os.makedirs(os.path.join(DATA, "pickle"), exist_ok=True)
    for name in MAPS:
        with open(os.path.join(DATA, "pickle", name + ".pkl"), "wb") as f:
            pickle.dump(calibration(name), f, protocol=4)

    for fname, max_id in [("bf_in_info.pickle", 40), ("bf_out_info.pickle", 70), ("bf_in_out_info.pickle", 88)]:
        with open(os.path.join(DATA, fname), "wb") as f:
            pickle.dump(boss_table(fname, max_id), f, protocol=4)

    fixtures = os.path.join(ROOT, "tests", "common", "fixtures")
    os.makedirs(fixtures, exist_ok=True)
    for proto in range(0, 6):
        with open(os.path.join(fixtures, "rich_p%d.pkl" % proto), "wb") as f:
            pickle.dump(rich_object(proto), f, protocol=proto)
    # Files that would run code if loaded by an unrestricted reader.
    with open(os.path.join(fixtures, "code_call_p0.pkl"), "wb") as f:
        f.write(b"cos\nsystem\n(S'echo unsafe'\ntR.")
    with open(os.path.join(fixtures, "code_call_p4.pkl"), "wb") as f:
        f.write(pickle.dumps(collections.OrderedDict([("a", 1)]), protocol=4))


if __name__ == "__main__":
    main()
