// Steps the screen tests share: signing in through the sign-in screen and taking the
// screenshots a person looks at (written by the run, never compared with stored pictures).
import { mkdir } from 'node:fs/promises'
import { fileURLToPath } from 'node:url'

export const DESKTOP = { width: 1280, height: 800 }
export const HANDHELD = { width: 360, height: 740 }
const SHOTS = fileURLToPath(new URL('../test-results/screenshots/', import.meta.url))

export async function signIn(page, { email, password }) {
  await page.getByRole('button', { name: 'Подключиться' }).click()
  const dialog = page.getByRole('dialog', { name: /^Вход в / })
  await dialog.getByLabel('Электронная почта').fill(email)
  await dialog.getByLabel('Пароль', { exact: true }).fill(password)
  await dialog.getByRole('button', { name: 'Войти' }).click()
  await page.locator('.messenger-layout').waitFor()
}

export async function setTheme(page, theme) {
  await page.evaluate(
    (dark) => document.documentElement.classList.toggle('dark', dark),
    theme === 'dark',
  )
}

export async function screenshot(page, name) {
  await mkdir(SHOTS, { recursive: true })
  // Toasts fade on their own; a picture without them shows the screen itself.
  await page.evaluate(() => document.querySelectorAll('.el-message').forEach((m) => m.remove()))
  await page.screenshot({ path: `${SHOTS}${name}.png` })
}

export const historyLength = (page) => page.evaluate(() => window.history.length)
