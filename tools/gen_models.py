#!/usr/bin/python3
"""Generator of the small models the program and its tests use.

Modes:
  tiny              write data/obj.onnx, data/digit.pt and the test fixtures
                    in tests/detect/fixtures/ (small, commit-ready)
  bench OUT.onnx    write a detector of the usual nano size (about 3.2M
                    parameters, random weights, 640 x 640) for timing only
  grid              write tests/system/fixtures/grid_det.onnx, the detector
                    that finds the game stand-in's flat-coloured squares

Run with /usr/bin/python3 (Debian's python3-torch and python3-onnx).

Every network is exported in the forms OpenCV 4.6's ONNX importer accepts:
`split` instead of `chunk`, shapes fixed at export (no Shape/Gather
arithmetic), and constants stored already expanded to the shape they meet
(no [1, N] stride broadcast against [1, 4, N] boxes).

The tiny detector
-----------------
Input [1, 3, 640, 640] (RGB, 0..1). Output [1, 4 + nc, K] with K = 16
candidate columns. Column k reads only pixels of the top-left corner:
  class score c  = red   of pixel (row c, column k) / 255
  box cx, cy, w, h = green of pixels (rows 0..3, column k) / 255 * 640
so a test picture with painted marker pixels yields known detections.

The tiny digit reader
---------------------
Input [1, 3, H, W] (RGB, 0..1), any H and W. Output [W, 1, 12]: one time
step per picture column; the score of index j is -(11 * m - j)^2 where m is
the mean intensity of that column, so a column of value round(j * 255 / 11)
reads index j (0 is the blank, 1..10 the digits 0..9, 11 "N").

The grid detector
-----------------
The game stand-in (tests/system) draws every object as a square of one flat
colour inside a cell of a fixed grid over its 1280 x 720 client area:
GRID_COLS x GRID_ROWS cells of 32 x 36 pixels, which the program's plain
resize to 640 x 640 turns into cells of 16 x 32. Class i has the i-th colour
of grid_colours() (channel levels 0, 85, 170, 255; greys left out), drawn
inset by 4 pixels. The network averages the middle 8 x 16 of each cell (away
from the resize's blur at the square's edges), measures the L1 distance to
each class colour and scores relu(1 - 6 * distance): an exact match gives 1,
any other colour of the table (at least 85 levels away) 0. Output
[1, 4 + nc, cells], cell index row * GRID_COLS + col, box = the cell.
"""
import io
import json
import os
import sys

import torch
import torch.nn as nn
import onnx

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

CLASS_NAMES = [
    "gaming_tag", "close_left", "confirm", "cancel", "map", "collapse", "move",
    "lock", "target_with_close", "auto_on", "auto_off", "dead", "dead_icon",
    "combat", "under_attack", "warning", "sundries", "bf_icon", "dismantle",
    "cancel_fly", "red", "gray", "gray_circle",
    "bf_1", "bf_2", "bf_3", "bf_4", "bf_5",
    "enter_to_bf_1", "enter_to_bf_2", "enter_to_bf_3", "enter_to_bf_4", "enter_to_bf_5",
    "blue_house", "blue_wind", "me",
]
TINY_COLUMNS = 16
IMGSZ = 640


def names_literal(names):
    """The `names` metadata text: a Python dict literal {0: 'a', 1: 'b'}."""
    return str({i: n for i, n in enumerate(names)})


def inline_constant_identities(proto):
    """The exporter shares equal weights through Identity nodes; the 4.6
    importer cannot take an Identity of an initializer. Give each its own copy."""
    inits = {i.name: i for i in proto.graph.initializer}
    keep = []
    for node in proto.graph.node:
        if node.op_type == "Identity" and node.input[0] in inits:
            copy = onnx.TensorProto()
            copy.CopyFrom(inits[node.input[0]])
            copy.name = node.output[0]
            proto.graph.initializer.append(copy)
        else:
            keep.append(node)
    del proto.graph.node[:]
    proto.graph.node.extend(keep)


def export_onnx(model, path, metadata=None, opset=12):
    model.eval()
    buf = io.BytesIO()
    dummy = torch.zeros(1, 3, IMGSZ, IMGSZ)
    with torch.no_grad():
        torch.onnx.export(model, dummy, buf, opset_version=opset,
                          input_names=["images"], output_names=["output0"],
                          do_constant_folding=True)
    proto = onnx.load_from_string(buf.getvalue())
    proto.producer_name = "dm-gen-models"
    proto.producer_version = "1"
    inline_constant_identities(proto)
    for node in proto.graph.node:
        node.doc_string = ""
    for key, value in (metadata or {}).items():
        entry = proto.metadata_props.add()
        entry.key = key
        entry.value = value
    onnx.checker.check_model(proto)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(proto.SerializeToString())
    print("wrote", path, os.path.getsize(path), "bytes")


class TinyDetector(nn.Module):
    def __init__(self, nc, k, expanded_scale=True):
        super().__init__()
        self.nc, self.k = nc, k
        if expanded_scale:
            self.register_buffer("scale", torch.full((1, 4, k), float(IMGSZ)))
        else:
            # The broadcast form the 4.6 importer rejects (kept for a fixture).
            self.register_buffer("scale", torch.full((1, k), float(IMGSZ)))

    def forward(self, x):
        cls = x[:, 0:1, 0:self.nc, 0:self.k].reshape(1, self.nc, self.k)
        box = x[:, 1:2, 0:4, 0:self.k].reshape(1, 4, self.k) * self.scale
        return torch.cat([box, cls], 1)


class TinyDigit(nn.Module):
    def __init__(self):
        super().__init__()
        self.register_buffer("idx", torch.arange(12, dtype=torch.float32).view(1, 1, 12))

    def forward(self, x):
        m = x.mean(dim=(1, 2))                      # [1, W]
        t = (m * 11.0).transpose(0, 1).unsqueeze(2)  # [W, 1, 1]
        return -(t - self.idx) ** 2                  # [W, 1, 12]


def write_digit(path):
    scripted = torch.jit.script(TinyDigit().eval())
    os.makedirs(os.path.dirname(path), exist_ok=True)
    scripted.save(path)
    print("wrote", path, os.path.getsize(path), "bytes")


def gen_tiny():
    fixtures = os.path.join(ROOT, "tests", "detect", "fixtures")
    meta = {"names": names_literal(CLASS_NAMES), "task": "detect", "imgsz": "[640, 640]"}
    tiny = TinyDetector(len(CLASS_NAMES), TINY_COLUMNS)
    export_onnx(tiny, os.path.join(ROOT, "data", "obj.onnx"), meta)
    export_onnx(tiny, os.path.join(fixtures, "tiny_det.onnx"), meta)
    # Same network, names metadata that is not a dict literal.
    export_onnx(tiny, os.path.join(fixtures, "bad_names.onnx"),
                {"names": "{0: 'confirm', 1: cancel}"})
    # Same network, no names entry at all.
    export_onnx(tiny, os.path.join(fixtures, "no_names.onnx"), {"task": "detect"})
    # Names table shorter than the class rows of the output.
    export_onnx(tiny, os.path.join(fixtures, "few_names.onnx"),
                {"names": names_literal(CLASS_NAMES[:5])})
    # Stride constant broadcast [1, K] against [1, 4, K].
    export_onnx(TinyDetector(len(CLASS_NAMES), TINY_COLUMNS, expanded_scale=False),
                os.path.join(fixtures, "broadcast_stride.onnx"), meta)
    write_digit(os.path.join(ROOT, "data", "digit.pt"))
    # The same detector as TorchScript, names in the "config.txt" extra entry
    # (the form the CUDA runtime reads).
    traced = torch.jit.trace(tiny.eval(), torch.zeros(1, 3, IMGSZ, IMGSZ))
    config = json.dumps({"names": {str(i): n for i, n in enumerate(CLASS_NAMES)}})
    pt = os.path.join(fixtures, "tiny_det.pt")
    traced.save(pt, _extra_files={"config.txt": config})
    print("wrote", pt, os.path.getsize(pt), "bytes")


# ---- grid detector for the game stand-in ----------------------------------

GRID_COLS, GRID_ROWS = 40, 20          # cells over the 1280 x 720 client area
CELL_W, CELL_H = IMGSZ // GRID_COLS, IMGSZ // GRID_ROWS   # 16 x 32 at 640 x 640


def grid_colours(n):
    """RGB colours (0..255) of classes 0..n-1; the stand-in makes the same table."""
    out = []
    for i in range(64):
        r, g, b = (i // 16) * 85, (i // 4 % 4) * 85, (i % 4) * 85
        if r == g == b:
            continue
        out.append((r, g, b))
    assert n <= len(out)
    return out[:n]


class GridDetector(nn.Module):
    def __init__(self, nc, sharpness=6.0):
        super().__init__()
        self.nc = nc
        self.cells = GRID_COLS * GRID_ROWS
        # Mean of the middle 8 x 16 of each cell, per channel.
        self.pool = nn.Conv2d(3, 3, (CELL_H, CELL_W), stride=(CELL_H, CELL_W), groups=3, bias=False)
        w = torch.zeros(3, 1, CELL_H, CELL_W)
        w[:, :, CELL_H // 4:CELL_H * 3 // 4, CELL_W // 4:CELL_W * 3 // 4] = 1.0 / (CELL_H * CELL_W / 4)
        self.pool.weight.data[:] = w
        # +(x - colour) and -(x - colour) per class and channel, then |.| by relu.
        cols = torch.tensor(grid_colours(nc), dtype=torch.float32) / 255.0
        self.diff = nn.Conv2d(3, 6 * nc, 1)
        dw = torch.zeros(6 * nc, 3, 1, 1)
        db = torch.zeros(6 * nc)
        for c in range(nc):
            for ch in range(3):
                dw[6 * c + ch, ch] = 1.0
                db[6 * c + ch] = -cols[c, ch]
                dw[6 * c + 3 + ch, ch] = -1.0
                db[6 * c + 3 + ch] = cols[c, ch]
        self.diff.weight.data[:] = dw
        self.diff.bias.data[:] = db
        self.score = nn.Conv2d(6 * nc, nc, 1)
        sw = torch.zeros(nc, 6 * nc, 1, 1)
        for c in range(nc):
            sw[c, 6 * c:6 * c + 6] = -sharpness
        self.score.weight.data[:] = sw
        self.score.bias.data[:] = 1.0
        self.zero = nn.Conv2d(3, 4, 1, bias=False)
        self.zero.weight.data[:] = 0.0
        boxes = torch.zeros(1, 4, GRID_ROWS, GRID_COLS)
        for r in range(GRID_ROWS):
            for c in range(GRID_COLS):
                boxes[0, :, r, c] = torch.tensor([(c + 0.5) * CELL_W, (r + 0.5) * CELL_H, CELL_W, CELL_H])
        self.register_buffer("boxes", boxes.view(1, 4, self.cells))

    def forward(self, x):
        m = self.pool(x)
        s = torch.relu(self.score(torch.relu(self.diff(m))))
        box = self.zero(m).view(1, 4, self.cells) + self.boxes
        return torch.cat([box, s.view(1, self.nc, self.cells)], 1)


def gen_grid():
    meta = {"names": names_literal(CLASS_NAMES), "task": "detect", "imgsz": "[640, 640]"}
    export_onnx(GridDetector(len(CLASS_NAMES)),
                os.path.join(ROOT, "tests", "system", "fixtures", "grid_det.onnx"), meta)


# ---- nano-size detector for timing ----------------------------------------

class Conv(nn.Module):
    def __init__(self, c1, c2, k=1, s=1):
        super().__init__()
        self.conv = nn.Conv2d(c1, c2, k, s, k // 2, bias=False)
        self.bn = nn.BatchNorm2d(c2)
        self.act = nn.SiLU()

    def forward(self, x):
        return self.act(self.bn(self.conv(x)))


class Bottleneck(nn.Module):
    def __init__(self, c1, c2, shortcut=True):
        super().__init__()
        self.cv1 = Conv(c1, c2, 3)
        self.cv2 = Conv(c2, c2, 3)
        self.add = shortcut and c1 == c2

    def forward(self, x):
        y = self.cv2(self.cv1(x))
        return x + y if self.add else y


class C2f(nn.Module):
    def __init__(self, c1, c2, n=1, shortcut=False):
        super().__init__()
        self.c = c2 // 2
        self.cv1 = Conv(c1, 2 * self.c, 1)
        self.cv2 = Conv((2 + n) * self.c, c2, 1)
        self.m = nn.ModuleList(Bottleneck(self.c, self.c, shortcut) for _ in range(n))

    def forward(self, x):
        y = list(self.cv1(x).split((self.c, self.c), 1))  # split, never chunk
        for m in self.m:
            y.append(m(y[-1]))
        return self.cv2(torch.cat(y, 1))


class SPPF(nn.Module):
    def __init__(self, c1, c2, k=5):
        super().__init__()
        c_ = c1 // 2
        self.cv1 = Conv(c1, c_, 1)
        self.cv2 = Conv(c_ * 4, c2, 1)
        self.m = nn.MaxPool2d(k, 1, k // 2)

    def forward(self, x):
        x = self.cv1(x)
        y1 = self.m(x)
        y2 = self.m(y1)
        return self.cv2(torch.cat([x, y1, y2, self.m(y2)], 1))


class Head(nn.Module):
    def __init__(self, nc, ch, strides=(8, 16, 32), reg_max=16):
        super().__init__()
        self.nc, self.reg_max = nc, reg_max
        self.no = nc + 4 * reg_max
        c2, c3 = max(16, ch[0] // 4, 4 * reg_max), max(ch[0], min(nc, 100))
        self.cv2 = nn.ModuleList(nn.Sequential(Conv(x, c2, 3), Conv(c2, c2, 3),
                                               nn.Conv2d(c2, 4 * reg_max, 1)) for x in ch)
        self.cv3 = nn.ModuleList(nn.Sequential(Conv(x, c3, 3), Conv(c3, c3, 3),
                                               nn.Conv2d(c3, nc, 1)) for x in ch)
        self.dfl = nn.Conv2d(reg_max, 1, 1, bias=False).requires_grad_(False)
        self.dfl.weight.data[:] = torch.arange(reg_max, dtype=torch.float32).view(1, reg_max, 1, 1)
        self.sizes = [IMGSZ // s for s in strides]
        anchors, stride_t = [], []
        for s, n in zip(strides, self.sizes):
            r = torch.arange(n, dtype=torch.float32) + 0.5
            yy, xx = torch.meshgrid(r, r, indexing="ij")
            anchors.append(torch.stack((xx.reshape(-1), yy.reshape(-1)), 0))
            stride_t.append(torch.full((n * n,), float(s)))
        self.a = sum(n * n for n in self.sizes)
        # Constants stored at the exact shape they meet: no broadcasting.
        self.register_buffer("anchors", torch.cat(anchors, 1).view(1, 2, self.a))
        self.register_buffer("strides", torch.cat(stride_t, 0).view(1, 1, self.a).repeat(1, 4, 1))

    def forward(self, xs):
        outs = []
        for i, (x, n) in enumerate(zip(xs, self.sizes)):
            y = torch.cat((self.cv2[i](x), self.cv3[i](x)), 1)
            outs.append(y.view(1, self.no, n * n))
        x = torch.cat(outs, 2)
        box, cls = x.split((4 * self.reg_max, self.nc), 1)
        d = box.view(1, 4, self.reg_max, self.a).transpose(2, 1).softmax(1)
        d = self.dfl(d).view(1, 4, self.a)
        lt, rb = d.split((2, 2), 1)
        x1y1 = self.anchors - lt
        x2y2 = self.anchors + rb
        dbox = torch.cat(((x1y1 + x2y2) / 2, x2y2 - x1y1), 1) * self.strides
        return torch.cat((dbox, cls.sigmoid()), 1)


class NanoDetector(nn.Module):
    def __init__(self, nc=80):
        super().__init__()
        self.b0 = Conv(3, 16, 3, 2)
        self.b1 = Conv(16, 32, 3, 2)
        self.b2 = C2f(32, 32, 1, True)
        self.b3 = Conv(32, 64, 3, 2)
        self.b4 = C2f(64, 64, 2, True)
        self.b5 = Conv(64, 128, 3, 2)
        self.b6 = C2f(128, 128, 2, True)
        self.b7 = Conv(128, 256, 3, 2)
        self.b8 = C2f(256, 256, 1, True)
        self.b9 = SPPF(256, 256, 5)
        self.up = nn.Upsample(scale_factor=2.0, mode="nearest")
        self.h12 = C2f(384, 128, 1)
        self.h15 = C2f(192, 64, 1)
        self.h16 = Conv(64, 64, 3, 2)
        self.h18 = C2f(192, 128, 1)
        self.h19 = Conv(128, 128, 3, 2)
        self.h21 = C2f(384, 256, 1)
        self.head = Head(nc, (64, 128, 256))

    def forward(self, x):
        x = self.b2(self.b1(self.b0(x)))
        p3 = self.b4(self.b3(x))
        p4 = self.b6(self.b5(p3))
        p5 = self.b9(self.b8(self.b7(p4)))
        h12 = self.h12(torch.cat((self.up(p5), p4), 1))
        o3 = self.h15(torch.cat((self.up(h12), p3), 1))
        o4 = self.h18(torch.cat((self.h16(o3), h12), 1))
        o5 = self.h21(torch.cat((self.h19(o4), p5), 1))
        return self.head([o3, o4, o5])


def gen_bench(out):
    torch.manual_seed(0)
    model = NanoDetector(80)
    params = sum(p.numel() for p in model.parameters())
    print("parameters:", params)
    names = ["class_%d" % i for i in range(80)]
    export_onnx(model, out, {"names": names_literal(names), "task": "detect"})


def main(argv):
    if len(argv) >= 2 and argv[1] == "tiny":
        gen_tiny()
    elif len(argv) == 2 and argv[1] == "grid":
        gen_grid()
    elif len(argv) == 3 and argv[1] == "bench":
        gen_bench(argv[2])
    else:
        sys.stderr.write(__doc__)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
