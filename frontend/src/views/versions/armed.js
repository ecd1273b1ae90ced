// A destructive action armed by a first click and carried out by a second within a few seconds. The
// timer disarms only what it armed: arming another target replaces the first, whose timer then leaves
// the new one alone. Escape disarms at once.
import { ref } from 'vue';
import { useEscape } from '../../components/escape.js';

export const ARM_MILLISECONDS = 4000;

export function useArmed(ms = ARM_MILLISECONDS) {
  const armed = ref(null);
  let timer = null;

  function arm(target = true) {
    armed.value = target;
    clearTimeout(timer);
    timer = setTimeout(() => {
      if (armed.value === target) armed.value = null;
    }, ms);
  }
  function disarm() {
    clearTimeout(timer);
    armed.value = null;
  }
  useEscape(() => armed.value !== null, disarm);
  const isArmed = (target = true) => armed.value === target;
  return { armed, arm, disarm, isArmed };
}
