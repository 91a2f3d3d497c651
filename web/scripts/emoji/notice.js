export function noticeText({ notoVersion, animated }) {
  const lines = [
    'Emoji pictures',
    '',
    'Still pictures (<code>.webp) and the Noto sprite sheets: Noto Emoji by Google,',
    'https://github.com/googlefonts/noto-emoji, from the SVG artwork as published in the npm',
    `package @iconify-json/noto ${notoVersion}. Licensed under the Apache License 2.0 (LICENSE.txt).`,
    'The SVG pictures were rendered, resized to 112 x 112 pixels (60 x 60 in the sprite sheets)',
    'and converted to WebP.',
  ]
  if (animated) {
    lines.push(
      '',
      'Animated pictures (<code>-a.webp): Noto Emoji Animation by Google,',
      'https://googlefonts.github.io/noto-emoji-animation/, from the published Lottie files.',
      'Licensed under Creative Commons Attribution 4.0 International (CC BY 4.0),',
      'https://creativecommons.org/licenses/by/4.0/.',
      'The animations were rendered, resized to 112 x 112 pixels, sampled at 30 ms a frame',
      'and converted to looping animated WebP.',
    )
  }
  return lines.join('\n') + '\n'
}
