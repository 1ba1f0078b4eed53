#!/usr/bin/python3
"""Regenerates src/assets/fonts/Harmony.ttf: Noto Sans CJK SC (Debian fonts-noto-cjk, OFL 1.1) cut down to
ASCII and every other character in the front end's sources, with its cubic CFF outlines converted to the
quadratic 'glyf' outlines of a TrueType font.

Run it (python3-fonttools) after changing any text of the UI; it is deterministic for the same sources.
"""
import pathlib
import sys

from fontTools import subset
from fontTools.pens.cu2quPen import Cu2QuPen
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTCollection, newTable

SOURCE = pathlib.Path('/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc')
SOURCE_NAME = 'Noto Sans CJK SC'
FRONTEND = pathlib.Path(__file__).resolve().parent.parent
TARGET = FRONTEND / 'src/assets/fonts/Harmony.ttf'
SCANNED = ('.vue', '.ts', '.html', '.css')
# Largest distance, in font units (1000 per em), of a quadratic curve from the cubic it replaces.
MAX_ERROR = 1.0


def ui_characters() -> str:
    chars = {chr(c) for c in range(0x20, 0x7F)}
    files = [FRONTEND / 'index.html', *sorted((FRONTEND / 'src').rglob('*'))]
    for path in files:
        if path.suffix in SCANNED and path.is_file():
            chars.update(c for c in path.read_text(encoding='utf-8') if ord(c) > 0x7F and c.isprintable())
    return ''.join(sorted(chars))


def open_source_font():
    for font in TTCollection(SOURCE).fonts:
        if font['name'].getDebugName(4) == SOURCE_NAME:
            return font
    sys.exit(f'{SOURCE_NAME} not found in {SOURCE}')


def cut_down(font, text: str) -> None:
    options = subset.Options()
    options.layout_features = ['*']
    options.name_IDs = ['*']
    options.notdef_outline = True
    options.hinting = False
    options.desubroutinize = True
    subsetter = subset.Subsetter(options)
    subsetter.populate(text=text)
    subsetter.subset(font)


def cff_to_glyf(font) -> None:
    glyph_order = font.getGlyphOrder()
    glyph_set = font.getGlyphSet()
    glyf = newTable('glyf')
    glyf.glyphOrder = glyph_order
    glyf.glyphs = {}
    for name in glyph_order:
        pen = TTGlyphPen(glyph_set)
        # TrueType contours run clockwise, CFF ones counter-clockwise.
        glyph_set[name].draw(Cu2QuPen(pen, MAX_ERROR, reverse_direction=True))
        glyf[name] = pen.glyph()
    del font['CFF ']
    if 'VORG' in font:
        del font['VORG']
    font['glyf'] = glyf
    font['loca'] = newTable('loca')
    maxp = newTable('maxp')
    maxp.tableVersion = 0x00010000
    for field in ('maxZones',):
        setattr(maxp, field, 1)
    for field in ('maxTwilightPoints', 'maxStorage', 'maxFunctionDefs', 'maxInstructionDefs',
                  'maxStackElements', 'maxSizeOfInstructions', 'maxComponentElements',
                  'maxComponentDepth', 'maxPoints', 'maxContours', 'maxCompositePoints',
                  'maxCompositeContours'):
        setattr(maxp, field, 0)
    maxp.numGlyphs = len(glyph_order)
    font['maxp'] = maxp
    font['head'].glyphDataFormat = 0
    post = font['post']
    post.formatType = 3.0
    font.sfntVersion = '\x00\x01\x00\x00'


def main() -> None:
    text = ui_characters()
    font = open_source_font()
    cut_down(font, text)
    cff_to_glyf(font)
    TARGET.parent.mkdir(parents=True, exist_ok=True)
    font.recalcTimestamp = False
    font.save(TARGET)
    print(f'{TARGET.relative_to(FRONTEND)}: {len(text)} characters, {TARGET.stat().st_size} bytes')


if __name__ == '__main__':
    main()
