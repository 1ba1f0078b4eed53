// Fails the build unless dist/ has the shape the shell's asset set expects: one HTML page and, under assets/,
// one style sheet, two script modules (main and the icon set), one TrueType font and one PNG logo.
import { readdirSync, readFileSync, statSync } from 'node:fs'
import { join, relative } from 'node:path'

const dist = new URL('../dist/', import.meta.url).pathname

function files(dir) {
  return readdirSync(dir).flatMap((name) => {
    const path = join(dir, name)
    return statSync(path).isDirectory() ? files(path) : [relative(dist, path)]
  })
}

const expected = [
  ['page', /^index\.html$/, 1],
  ['style sheet', /^assets\/[^/]+\.css$/, 1],
  ['script module', /^assets\/[^/]+\.js$/, 2],
  ['TrueType font', /^assets\/[^/]+\.ttf$/, 1],
  ['PNG logo', /^assets\/[^/]+\.png$/, 1],
]
const signatures = [
  [/\.ttf$/, [0x00, 0x01, 0x00, 0x00]],
  [/\.png$/, [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]],
]

const found = files(dist).sort()
const problems = []
for (const [what, pattern, count] of expected) {
  const matching = found.filter((f) => pattern.test(f))
  if (matching.length !== count) problems.push(`${count} ${what}(s) expected, found ${matching.length}`)
}
const unexpected = found.filter((f) => !expected.some(([, pattern]) => pattern.test(f)))
if (unexpected.length) problems.push(`unexpected files: ${unexpected.join(', ')}`)
for (const file of found) {
  for (const [pattern, bytes] of signatures) {
    const head = readFileSync(join(dist, file)).subarray(0, bytes.length)
    if (pattern.test(file) && !bytes.every((b, i) => head[i] === b)) problems.push(`${file}: wrong signature`)
  }
}

const html = readFileSync(join(dist, 'index.html'), 'utf8')
const scripts = found.filter((f) => f.endsWith('.js'))
const entry = scripts.filter((f) => html.includes(`/${f}`))
if (entry.length !== 1) problems.push(`index.html must load exactly one script module, loads ${entry.length}`)
const css = found.find((f) => f.endsWith('.css'))
if (css && !html.includes(`/${css}`)) problems.push('index.html does not link the style sheet')
const icons = scripts.find((f) => !entry.includes(f))
if (entry.length === 1 && icons) {
  const main = readFileSync(join(dist, entry[0]), 'utf8')
  const iconsName = icons.slice('assets/'.length)
  if (!main.includes(iconsName)) problems.push(`${entry[0]} does not load ${icons} on demand`)
}

if (problems.length) {
  console.error(`dist/ has the wrong shape:\n  ${problems.join('\n  ')}\nfound:\n  ${found.join('\n  ')}`)
  process.exit(1)
}
console.log(`dist/ shape ok: ${found.join(', ')}`)
