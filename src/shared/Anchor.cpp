// Library anchor: keeps the target non-empty until its first unit lands.
