// The same keys in the Latin and the Russian layout, unshifted then shifted.
const LATIN = 'qwertyuiop[]asdfghjkl;\'zxcvbnm,./`QWERTYUIOP{}ASDFGHJKL:"ZXCVBNM<>?~'
const CYRILLIC = 'йцукенгшщзхъфывапролджэячсмитьбю.ёЙЦУКЕНГШЩЗХЪФЫВАПРОЛДЖЭЯЧСМИТЬБЮ,Ё'
const HAS_CYRILLIC = /[а-яё]/iu

function pairing(from, to) {
  return new Map([...from].map((char, index) => [char, to[index]]))
}

const TO_CYRILLIC = pairing(LATIN, CYRILLIC)
const TO_LATIN = pairing(CYRILLIC, LATIN)

// Retypes text that was typed in the wrong keyboard layout.
export function switchKeyboardLayout(text) {
  const table = HAS_CYRILLIC.test(text) ? TO_LATIN : TO_CYRILLIC
  let result = ''
  for (const char of text) result += table.get(char) ?? char
  return result
}
