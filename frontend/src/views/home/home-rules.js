// The home page's greeting of the hour.

// Local hours 5 to 11 morning, 12 to 17 afternoon, else evening.
export function greetingKey(hour) {
  if (hour >= 5 && hour <= 11) return 'home.morning';
  if (hour >= 12 && hour <= 17) return 'home.afternoon';
  return 'home.evening';
}
