// @vitest-environment happy-dom
import { afterEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import ElementPlus from 'element-plus'
import { viewStore } from '../testStore.js'
import AppRail from './AppRail.vue'

let wrapper
afterEach(() => wrapper?.unmount())

const tooltips = () => [...document.body.querySelectorAll('[role="tooltip"]')]
const shown = () => tooltips().filter((tip) => tip.style.display !== 'none')

describe('rail tooltips', () => {
  it('shows the hovered section’s name in one kit tooltip and hides it after the pointer left', async () => {
    const vm = viewStore({ socialNetwork: true })
    wrapper = mount(AppRail, {
      props: { vm },
      global: { plugins: [ElementPlus] },
      attachTo: document.body,
    })
    await flushPromises()
    // Nothing of the tooltip is made before the first hover.
    expect(tooltips()).toHaveLength(0)
    const button = (name) => wrapper.get(`.rail-button[aria-label="${name}"]`)

    await button('Контакты').trigger('mouseenter')
    await vi.waitFor(() =>
      expect(shown().map((tip) => tip.textContent.trim())).toEqual(['Контакты']),
    )
    await button('Контакты').trigger('mouseleave')
    await button('Группы').trigger('mouseenter')
    await vi.waitFor(() => expect(shown().map((tip) => tip.textContent.trim())).toEqual(['Группы']))
    expect(tooltips()).toHaveLength(1)

    await button('Группы').trigger('mouseleave')
    await new Promise((resolve) => setTimeout(resolve, 100))
    expect(shown()).toHaveLength(1)
    await vi.waitFor(() => expect(shown()).toHaveLength(0))
  })
})
