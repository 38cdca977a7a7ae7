#!/usr/bin/python3
"""An independent NumPy evaluator for the ISNet graph, used to check the conversion
and to make the reference map the C++ tests compare OpenCV's output with.

  verify_isnet.py compare ORIGINAL_FP16 CONVERTED_FP32 IMAGE
      runs both graphs at 1024 x 1024 on IMAGE and prints how far apart they are
  verify_isnet.py reference CONVERTED_FP32 IMAGE OUT_PNG16
      writes the converted graph's map for IMAGE (already square, a multiple of 64)
      as a 16-bit grey PNG
"""
import sys

import numpy as np
import onnx
from onnx import numpy_helper
from skimage import io, transform

ONNX_TO_NUMPY = {1: np.float32, 10: np.float16, 7: np.int64}


def conv(x, w, b, attrs):
    stride = attrs.get("strides", [1, 1])[0]
    dil = attrs.get("dilations", [1, 1])[0]
    pad = attrs.get("pads", [0, 0, 0, 0])[0]
    kh, kw = w.shape[2], w.shape[3]
    x32 = x[0].astype(np.float32)
    w32 = w.astype(np.float32)
    cin, h, wid = x32.shape
    xp = np.pad(x32, ((0, 0), (pad, pad), (pad, pad)))
    oh = (h + 2 * pad - dil * (kh - 1) - 1) // stride + 1
    ow = (wid + 2 * pad - dil * (kw - 1) - 1) // stride + 1
    out = np.zeros((w.shape[0], oh * ow), dtype=np.float32)
    for i in range(kh):
        for j in range(kw):
            patch = xp[:, i * dil : i * dil + stride * (oh - 1) + 1 : stride, j * dil : j * dil + stride * (ow - 1) + 1 : stride]
            out += w32[:, :, i, j] @ patch.reshape(cin, -1)
    out += b.astype(np.float32)[:, None]
    return out.reshape(1, w.shape[0], oh, ow).astype(x.dtype)


def maxpool_2x2_ceil(x):
    n, c, h, w = x.shape
    ph, pw = h % 2, w % 2
    xp = np.pad(x, ((0, 0), (0, 0), (0, ph), (0, pw)), constant_values=-np.inf)
    return xp.reshape(n, c, (h + ph) // 2, 2, (w + pw) // 2, 2).max(axis=(3, 5))


def linear_axis(x, axis, out_size, scale):
    in_size = x.shape[axis]
    coord = (np.arange(out_size, dtype=np.float64) + 0.5) / scale - 0.5
    coord = np.clip(coord, 0, in_size - 1)
    lo = np.floor(coord).astype(np.int64)
    hi = np.minimum(lo + 1, in_size - 1)
    frac = (coord - lo).astype(np.float32)
    shape = [1] * x.ndim
    shape[axis] = out_size
    frac = frac.reshape(shape)
    return np.take(x, lo, axis=axis) * (1 - frac) + np.take(x, hi, axis=axis) * frac


def resize(x, roi, scales, sizes):
    x32 = x.astype(np.float32)
    if sizes is not None and sizes.size:
        out_h, out_w = int(sizes[2]), int(sizes[3])
        sh, sw = out_h / x.shape[2], out_w / x.shape[3]
    else:
        sh, sw = float(scales[2]), float(scales[3])
        out_h, out_w = int(np.floor(x.shape[2] * sh)), int(np.floor(x.shape[3] * sw))
    y = linear_axis(linear_axis(x32, 2, out_h, sh), 3, out_w, sw)
    return y.astype(x.dtype)


def topological(nodes, available):
    """The exporter does not always list a node after the ones it reads from."""
    ready = set(available)
    pending = list(nodes)
    ordered = []
    while pending:
        rest = []
        for node in pending:
            if all(i in ready for i in node.input if i):
                ordered.append(node)
                ready.update(node.output)
            else:
                rest.append(node)
        if len(rest) == len(pending):
            sys.exit("the graph has a cycle or an input nothing produces")
        pending = rest
    return ordered


def run(model: onnx.ModelProto, image_nchw: np.ndarray, output: str = "output") -> np.ndarray:
    values = {t.name: numpy_helper.to_array(t) for t in model.graph.initializer}
    values[model.graph.input[0].name] = image_nchw
    values[""] = None
    for node in topological(model.graph.node, values.keys()):
        attrs = {a.name: onnx.helper.get_attribute_value(a) for a in node.attribute}
        ins = [values.get(i) for i in node.input]
        op = node.op_type
        if op == "Constant":
            res = numpy_helper.to_array(attrs["value"])
        elif op == "Cast":
            res = ins[0].astype(ONNX_TO_NUMPY[attrs["to"]])
        elif op == "Conv":
            res = conv(ins[0], ins[1], ins[2], attrs)
        elif op == "Relu":
            res = np.maximum(ins[0], 0)
        elif op == "Sigmoid":
            res = (1.0 / (1.0 + np.exp(-ins[0].astype(np.float32)))).astype(ins[0].dtype)
        elif op == "Add":
            res = (ins[0].astype(np.float32) + ins[1].astype(np.float32)).astype(ins[0].dtype)
        elif op == "Concat":
            res = np.concatenate(ins, axis=attrs["axis"])
        elif op == "MaxPool":
            res = maxpool_2x2_ceil(ins[0])
        elif op == "Shape":
            res = np.array(ins[0].shape, dtype=np.int64)
        elif op == "Slice":
            res = ins[0][int(ins[1][0]) : int(ins[2][0])]
        elif op == "Resize":
            res = resize(ins[0], ins[1], ins[2], ins[3] if len(ins) > 3 else None)
        else:
            sys.exit(f"unsupported op {op}")
        values[node.output[0]] = res
        if node.output[0] == output:
            return res[0, 0].astype(np.float32)
    sys.exit(f"output {output!r} never produced")


def preprocess(rgb: np.ndarray, size: int, dtype) -> np.ndarray:
    if rgb.shape[0] != size or rgb.shape[1] != size:
        rgb = transform.resize(rgb, (size, size), order=1, preserve_range=True, anti_aliasing=False)
    x = (rgb[:, :, :3].astype(np.float32) - 128.0) / 256.0
    return x.transpose(2, 0, 1)[None].astype(dtype)


def compare(original_path: str, converted_path: str, image_path: str) -> None:
    rgb = io.imread(image_path)
    original = onnx.load(original_path)
    converted = onnx.load(converted_path)
    a = run(original, preprocess(rgb, 1024, np.float32))
    b = run(converted, preprocess(rgb, 1024, np.float32))
    diff = np.abs(a - b)
    agree = np.mean((a > 0.5) == (b > 0.5))
    print(f"1024x1024: max |fp16 - fp32| = {diff.max():.2e}, mean = {diff.mean():.2e}, mask agreement = {agree:.6f}")


def reference(converted_path: str, image_path: str, out_png: str) -> None:
    rgb = io.imread(image_path)
    size = rgb.shape[0]
    model = onnx.load(converted_path)
    rgb_map = run(model, preprocess(rgb, size, np.float32))
    bgr_map = run(model, preprocess(rgb[:, :, 2::-1], size, np.float32))
    print(f"{size}x{size}: mean {rgb_map.mean():.4f}; a BGR input moves it by up to {np.abs(rgb_map - bgr_map).max():.3f}")
    io.imsave(out_png, np.round(rgb_map * 65535).astype(np.uint16), check_contrast=False)


if __name__ == "__main__":
    if len(sys.argv) == 5 and sys.argv[1] == "compare":
        compare(*sys.argv[2:])
    elif len(sys.argv) == 5 and sys.argv[1] == "reference":
        reference(*sys.argv[2:])
    else:
        sys.exit(__doc__)
